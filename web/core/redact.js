// Redaction of diagnostic messages. The diagnostics log can be copied into a support request,
// so anything that grants access (bearer tokens, Supabase API keys, credentials carried in web
// addresses) is replaced before a message is kept.

export const DIAGNOSTIC_MESSAGE_LIMIT = 600;
export const DIAGNOSTIC_AREA_LIMIT = 40;
export const REDACTED_SUPABASE_KEY = "[redacted Supabase key]";

// The token characters of an HTTP bearer credential (RFC 6750 b64token), so a token with
// "+", "/", "~" or padding is removed whole rather than cut at its first such character.
const BEARER = /\bbearer\s+[A-Za-z0-9._~+/-]+=*/gi;
// Supabase's published API key forms: "sb_publishable_…" for clients, "sb_secret_…" for servers.
const SUPABASE_KEY = /\bsb_(?:publishable|secret)_[A-Za-z0-9_-]+/g;
// Credentials in a query, and in the fragment where sign-in redirects put their tokens.
const CREDENTIAL_PARAMETER = /([?&#])(token|key|apikey|access_token|refresh_token)=[^\s&]*/gi;

export function redactDiagnosticMessage(value) {
  const text = value === undefined || value === null ? "" : String(value);
  if (!text) return "Unknown error";
  return text
    .replace(BEARER, "Bearer [redacted]")
    .replace(SUPABASE_KEY, REDACTED_SUPABASE_KEY)
    .replace(CREDENTIAL_PARAMETER, "$1$2=[redacted]")
    .slice(0, DIAGNOSTIC_MESSAGE_LIMIT);
}

export function diagnosticArea(area) {
  const text = area === undefined || area === null ? "" : String(area).slice(0, DIAGNOSTIC_AREA_LIMIT);
  return text || "App";
}
