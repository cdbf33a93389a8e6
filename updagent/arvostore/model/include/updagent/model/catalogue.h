// The record catalogue: which paths the station store keeps, and which kind of
// record each one holds. Stateless after start: safe for concurrent use.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "updagent/arvostore/store_object.h"

namespace updagent::model {

// A new record of the kind that `path` names, filled from `body`; an unknown path
// fails with "unknown filename requested for read: <path>".
Result<std::shared_ptr<arvostore::IStoreObject>> GetStoreObject(std::string_view path,
                                                                std::string_view body);

// Whether `path` names a kind of record.
bool IsKnownPath(std::string_view path);

// The catalogue in the form the store takes.
const arvostore::IStoreCatalogue& Catalogue();

std::string DataKeyPath();
std::string GpsInfoFilePath();
std::string ScannerInfoFilePath();
std::string LocalisationInfoFilePath();
std::string PrintVarnalInfoFilePath();
std::string EnrolmentInfoFilePath();
std::string ChargesInfoFilePath();
std::string StationSettingsInfoFilePath();
std::string ChecksumInfoFilePath();

}  // namespace updagent::model
