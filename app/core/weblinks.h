#pragma once
// Go To URL: opens the web page the selected capture came from in the user's browser, through the
// desktop launcher (http, https and ftp addresses only; any other is refused with a message naming it).
// When the capture's address was too long for the desktop's address exchange (LongUrl), the browser
// object is driven instead (the launcher's NavigateBrowser), and LongUrl is cleared.
#include <cstddef>
#include <string>

namespace quorel {

class TCaptureList;

// Addresses longer than this go to the browser object rather than the desktop's address exchange.
inline constexpr size_t kMaxShellAddress = 255;

// "Please select an image name" with nothing selected, "Please select one image name only" with two or
// more; a capture without an address, a refused address or one the desktop could not open gives an
// "Error" box.
void GotoURL1Click(const TCaptureList& list, bool& longUrl);

// Opens Url through the browser object (BrowserObject) or the desktop launcher; an empty, refused or
// failed address gives an "Error" box.
void OpenSourceAddress(const std::string& url, bool browserObject);
// The same without the check for an empty address: a refused address, or one the desktop cannot open
// (at once or when its opener ends with a failure later), gives an "Error" box.
void OpenAddressOrSay(const std::string& url, bool browserObject);

}  // namespace quorel
