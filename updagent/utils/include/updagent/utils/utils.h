// Helpers of the updater.
#pragma once

#include <string>

#include "updagent/error.h"

namespace updagent::customhttpclient {
class HttpClient;
}
namespace updagent::deployer {
class Folder;
}

namespace updagent::utils {

// A GET completes and answers with a status from 200 to 400.
bool IsURLReachable(const customhttpclient::HttpClient& http, const std::string& url);
// False only when the path certainly does not exist.
bool IsLocalPathExists(const std::string& path);
// The text after the last "/" of the URL; an error when it is empty.
Result<std::string> GetFileNameFromURL(const std::string& url);
// In the folder's "bin": moves <executable> aside to <old>, then copies
// <updated> to <executable>.
Error RenameExecutable(deployer::Folder& folder, const std::string& old, const std::string& updated,
                       const std::string& executable);

}  // namespace updagent::utils
