// After a release is published the intake service tells the Discord reporters whose fixes
// shipped. It reads the release from the cloud copy, so it is asked only once that is saved.
import { saveCloudState } from "../cloud/sync.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { toast } from "../ui/messages.js";
import { postToWorker, sessionAccessToken } from "./worker-client.js";

const AREA = "Discord release notifications";
const count = (value) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function releaseNoticeTexts(version, answer) {
  const notified = count(answer?.notified);
  const failed = count(answer?.failed);
  return {
    toast: notified > 0 ? `${version} published · ${notified} reporter${notified === 1 ? "" : "s"} notified` : "",
    diagnostic: failed > 0 ? `${failed} reporter notification${failed === 1 ? "" : "s"} could not be delivered.` : "",
  };
}

export async function notifyReleaseShipped({ boardId, releaseId, version }) {
  if (!(await saveCloudState({ silent: true }))) return;
  if (!(await sessionAccessToken())) return;
  try {
    const answer = await postToWorker(
      "/api/release-published",
      { boardId, releaseId },
      "Reporter notifications failed",
    );
    const texts = releaseNoticeTexts(version, answer);
    if (texts.toast) toast(texts.toast);
    if (texts.diagnostic) recordDiagnostic(AREA, "error", texts.diagnostic);
  } catch (error) {
    recordDiagnostic(AREA, "error", error.message);
    toast(`${version} published; reporter notifications could not be completed`, { error: true });
  }
}
