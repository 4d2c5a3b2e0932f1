#pragma once
// Pasting the clipboard's picture into the word processor or the presentation program through the
// installed office automation (platform/office.h). The caller has put the picture on the clipboard and
// shows its own "not installed" message when the result is 0; the picture stays on the clipboard
// either way. Both routines ask before starting a program that is not running, through the dialog seam.
namespace quorel {

// 1 when the paste ran to its end or the user declined to start the word processor, 0 when a step of
// the automation failed (including when no word processor can be automated).
int InsertClipboardIntoDocument();
// The same for the presentation program.
int InsertClipboardIntoPresentation();

}  // namespace quorel
