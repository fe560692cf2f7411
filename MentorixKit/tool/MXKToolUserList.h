#pragma once
// How the directory commands print a list of user records: JSON (the array
// of each user's dictionary form, pretty printed with sorted keys, once),
// verbose (one "<identifier>: givenName=…, familyName=…, vorelID=…" line per
// user) or text (one display name per line). JSON wins over verbose.

#include <memory>
#include <vector>

class MXKStudent;

// False, after printing the error, when the list cannot be written as JSON.
bool mxk_printToolUserList(const std::vector<std::shared_ptr<MXKStudent>>& users, bool printJSON, bool printVerbose);
