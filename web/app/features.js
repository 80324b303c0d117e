// The feature registry: the one place a feature enters the page. A feature declares, in one
// `defineFeature` call, what it adds to the shell: views, menu entries, tile and list actions,
// palette entries, settings sections, hooks run after edits and before a device reset. The
// shell draws only what a registered feature provides, so a control is never shown without the
// behaviour behind it.
//
// A feature record may hold (every part optional):
//   id                   a unique name (required)
//   views                [{ id, render(main, board) }] — the view ids of the shared view table
//   boardMenuEntries     [{ id, label, danger?, run(boardId) }] — the board menu, in order
//   cardMenuEntries      [{ id, label, icon, applies(found)?, run(cardId) }] — before Delete
//   workflowListEntries  (type, container) => [element] — the workflow list menu
//   paletteEntries       [{ title, detail, icon, run() }] — extra "Go to" destinations
//   paletteActions       [{ id, title, detail, icon, applies()?, run() }] — the palette's "Actions",
//                        each running the function its menu or button runs; offered while applies()
//   settingsSections     [{ id, render(container) }] — groups of the settings popover
//   maintenanceEntries   [{ id, render(container) }] — rows of the settings popover's Maintenance group
//   tileActions          { openCard(cardId), openImageViewer(attachment), finishCardDrag(),
//                          handleTileKey(event, tile, cardId) → true when it took the key }
//   listActions          { createCard(listId, { title, onCreate }), addTitledCard(listId, title),
//                          createList(), renameList(listId), deleteList(listId),
//                          createWorkflowCard(type, stageId) }
//   boardActions         { importBoard(), importFromOtherTool(), moveCardsToBoard() }
//   dragAndDrop          { setupCardDrop(column, list), setupListDrag(column, list) }
//   cardEditorSections   [{ id, render(container, { draft, found }) }] — sections of the card editor
//                        below the attachments (the comments)
//   cardEditorActions    [{ id, label, applies({ board, card, triage, suggestion, signedIn })?,
//                          run(cardId) }] — sidebar actions of the card editor
//   commentGroups        [{ id, title, hint, shown(card)?, entries(card) → [element], load(cardId)?,
//                          reply?: { value, caption, hint, available(card)?,
//                                    send(card, text) → Promise<{ error?, cancelled? }> } }] —
//                          conversations of the card editor's comment section, drawn between the
//                          internal notes and the shared viewer's comments (the Discord ticket and
//                          forum post); a `reply` adds a destination to the section's composer;
//                          `load` runs each time a card opens in the editor
//   attachmentStorage    { uploadPrivateImage(file, board) → { id, storagePath },
//                          displayAddress(attachment) → the signed address or "",
//                          imageFileProblem(file) → the refusal of a chosen file or "",
//                          signInBeforeUpload() → true when it asked a signed-out user to sign in,
//                          refreshBrokenImage(image, attachment, onFailure) — one new address,
//                          removeBoardImages(storagePaths) — after a board deletion was stored }
//   triageActions        { openAssistant(), openReporterInbox(), openCardArchive(), openUnifiedInbox(),
//                          archiveTriageStage(stageId) } — the triage tools of later features
//   triageMethods        [{ id, label, buttonId, run(assistant) }] — analysis methods the Triage
//                        Assistant offers beside "Rule-based"; run gets the open assistant's handle:
//                        { board(), opening, isOpen(opening), captureEdits(), ruleReport(), methodReport(),
//                        ruleAnalysis(), showReport(report, label), setBusy(busy),
//                        setMessage(text, { error, helpLink: { href, text } }), close() }
//   cardArchive          { archiveCard(found) → { error? }, deleteBoardArchive(boardId) → { error? } }
//   deletedItemSources   [{ id, list({ boardId, offset, limit }) → { ok, entries, total?, dropped?, error? },
//                          payload(entry) → { ok, payload, error? }, forget(entries) → { ok, error? },
//                          available(boardId)?, erase(entry)? → { ok, error? }, countText(count)?,
//                          sharedAcrossDevices? (entries whose item is live are hidden, never forgotten),
//                          restoreTexts(entry)? → { revision, message } }] — where the "Recently deleted"
//                          dialog finds deleted cards and lists (this device's store, the cloud archive);
//                          entries and payloads as web/model/recently-deleted.js makes them. A source
//                          that reports `total` pages: it gives `limit` entries from `offset` and
//                          is read on by "Load 100 more"; one with `erase` offers "Delete"
//   attachmentCleanup    (storagePaths) => void — private images no card refers to any more
//   automations          (card, trigger, value) => void — run after an edit that names a trigger
//   stageSync            (card, boardId, stageId) => void — a card's new workflow stage, for the
//                        Discord bridge
//   stageSyncBatch       (moved: [{ card, stageId }], boardId) => void — the Triage Assistant's bulk
//                        moves in one call (synced in batches); while a feature gives it, the
//                        assistant's moves reach it instead of `stageSync`
//   afterRender          () => void — after every redraw of the page
//   onReset              () => Promise|void — stop timers and live work before a device reset
//   releasePublished     ({ boardId, releaseId, version }) => Promise|void — a signed-in user
//                        published a release (the intake service notifies its reporters)
//   cloudSaved           ({ updatedAt }) => Promise|void — the cloud holds the workspace and history
//   cloudLoaded          ({ loaded, quiet }) => Promise|void — a cloud load ended with the sync ready
//                        (loaded: the cloud copy was taken up; quiet: a realtime refresh)
//   cloudSessionChanged  (session) => void — another account was taken up ({ user: { id, email } })
//                        or the user signed out (null): stop timers, clear caches
//   realtimeHandlers     [{ table, onInsert(row) }] — inserts of the signed-in user's rows of a table
//                        on the live channel
const features = [];

export function defineFeature(feature) {
  if (!feature?.id) throw new Error("A feature needs an id.");
  if (features.some((known) => known.id === feature.id)) throw new Error(`Feature ${feature.id} is defined twice.`);
  features.push(Object.freeze({ ...feature }));
}

// Every entry of one kind, in the order the features were defined, except that entries marked
// `danger` come last: a destructive entry always ends its menu.
export function featureEntries(kind) {
  const entries = features.flatMap((feature) => (Array.isArray(feature[kind]) ? feature[kind] : []));
  return [...entries.filter((entry) => !entry.danger), ...entries.filter((entry) => entry.danger)];
}

// The handler a feature provides under `kind.name`, or null while no feature provides it.
export function featureAction(kind, name) {
  for (const feature of features) {
    const handler = feature[kind]?.[name];
    if (typeof handler === "function") return handler;
  }
  return null;
}

// Every function given under `kind`, in definition order.
export function featureHooks(kind) {
  return features.map((feature) => feature[kind]).filter((hook) => typeof hook === "function");
}

export function viewRenderer(viewId) {
  return featureEntries("views").find((view) => view.id === viewId)?.render || null;
}

export function isViewAvailable(viewId) {
  return Boolean(viewRenderer(viewId));
}
