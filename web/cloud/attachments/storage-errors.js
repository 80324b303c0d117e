// The texts a storage failure is shown as. The service's refusals come in several wordings
// (the hosted service, the stand-in, the browser's own network errors); the first rule that
// matches the lower-cased detail decides.
const RULES = [
  {
    test: (detail) => /quota|storage limit|resource exhausted|insufficient storage/.test(detail),
    text: "Private image storage is full. Remove unused images or increase the Supabase storage allowance.",
  },
  {
    test: (detail, status) => status === 413 || /payload too large|file size|too large|413|maximum.*size/.test(detail),
    text: "That image is too large. Tambry allows images up to 10 MB.",
  },
  {
    test: (detail) => /mime|content.?type|media type|415/.test(detail),
    text: "That file type is not allowed. Use JPG, PNG, WebP, or GIF.",
  },
  {
    test: (detail, status) =>
      status === 403 || /row.level|permission|unauthor|forbidden|access denied|403/.test(detail),
    text: "Tambry could not access your private image storage. Sign in again, then retry.",
  },
  {
    test: (detail) => /failed to fetch|network|offline|timeout/.test(detail),
    text: "Tambry could not reach private image storage. Check the connection and retry.",
  },
];

function detailOf(error) {
  if (error == null) return "";
  const text = error.message || error.error || (typeof error === "object" ? "" : error);
  return (typeof text === "string" ? text : JSON.stringify(text) || "").trim();
}

function statusOf(error) {
  const status = Number(error?.status ?? error?.statusCode);
  return Number.isFinite(status) ? status : 0;
}

export function attachmentStorageError(error, action = "access private image storage") {
  const detail = detailOf(error);
  const lower = detail.toLowerCase();
  const status = statusOf(error);
  const rule = RULES.find((entry) => entry.test(lower, status));
  if (rule) return rule.text;
  return detail ? `Could not ${action}: ${detail}` : `Could not ${action}.`;
}
