#pragma once
// Mailing captures: the handler of every e-mail item and the toolbar's E-mail button. Item 0, "Mail
// Recipient", writes the selected captures' full paths to "attach.dat" in the work folder and hands
// them to the user's mail program through the desktop launcher (xdg-email, one --attach per capture);
// item k > 0 launches the Send To entry FSendToList[k] with the captures. The item used last is kept in
// "defmail.dat", which the toolbar button repeats. Paths always go as separate arguments, never joined.
//
// Messages go through the dialog seam; the launcher is the installed one (platform/launcher.h). A mail
// program that fails after it started is reported when it ends, in an "Error" box.
#include <string>
#include <vector>

namespace quorel {

class TCaptureList;

// The number of e-mail items the menus hold for a Send To list: "Mail Recipient" and at most
// kMaxSendToItems entries.
int MailItemCount(const std::vector<std::string>& sendToList);

// E-mail item K: mails the selected captures of List (in list order) through SendToList[K]. Nothing
// when the list is empty or K is not an item of the menus; "Please select an image." when nothing is
// selected.
void MailCaptures(const TCaptureList& list, const std::vector<std::string>& sendToList, int k);
// E-mail item K for the files Paths, in their order (the thumbnails viewer's selection order): writes
// "defmail.dat", then hands the files to the mail program (K = 0, with "attach.dat") or the Send To
// entry. Nothing when K is not an item of the menus.
void MailFiles(const std::vector<std::string>& paths, const std::vector<std::string>& sendToList, int k);

// The toolbar's E-mail button: repeats the item in "defmail.dat", or explains how to choose one when
// the file is missing or does not name an item of the menus.
void tbEmailClick(const TCaptureList& list, const std::vector<std::string>& sendToList);

}  // namespace quorel
