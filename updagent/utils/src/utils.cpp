#include "updagent/utils/utils.h"

#include <filesystem>

#include "updagent/customhttpclient/http_client.h"
#include "updagent/deployer/manifest.h"

namespace updagent::utils {

bool IsURLReachable(const customhttpclient::HttpClient& http, const std::string& url) {
  customhttpclient::Request request;
  request.url = url;
  request.onBody = [](std::string_view) { return true; };  // read and dropped
  Result<customhttpclient::Response> response = http.Do(request);
  return response.ok() && response->statusCode >= 200 && response->statusCode <= 400;
}

bool IsLocalPathExists(const std::string& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  return status.type() != std::filesystem::file_type::not_found;
}

Result<std::string> GetFileNameFromURL(const std::string& url) {
  std::size_t slash = url.find_last_of('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (name.empty()) return Error("File name is not present in URL");
  return name;
}

Error RenameExecutable(deployer::Folder& folder, const std::string& old, const std::string& updated,
                       const std::string& executable) {
  const std::string bin = "bin/";
  Result<std::unique_ptr<deployer::Reader>> existing = folder.Open(bin + executable);
  if (existing.ok()) {
    existing->reset();
    if (Error error = folder.Rename(bin + executable, bin + old)) return error;
  }
  return folder.CopyFileFromFolder(bin + updated, bin + executable);
}

}  // namespace updagent::utils
