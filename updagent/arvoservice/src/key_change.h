// A change of the station key that survives a crash at any point.
//
// The new key is first written beside the old one as the pending key file
// ("station/key-pending.json", a StationKey record naming the old key as its
// predecessor). Then the records signed with the station key are re-signed with the
// new key, and the key file is replaced last; the pending file goes after it.
//
// A start that finds the pending file rolls the change forward: each record is read
// with the key its current (or backup) file is signed with, the old or the new one,
// and written again under the new key; then the key file is replaced. That is
// repeatable, so a crash during the roll-forward is finished by the next start.
// A change that fails with a returned error is rolled back by its caller, which
// still holds every record as it was.
#pragma once

#include <string>
#include <vector>

#include "key_gen.h"
#include "updagent/encrypter/encrypter.h"

namespace updagent::arvoservice {

// The station-data records that a registration re-signs, in this order.
const std::vector<std::string>& StationDataPaths();
// Every record signed with the station key: the station data, the registration and its status.
const std::vector<std::string>& StationKeySignedPaths();
// Where the new key waits while the records are re-signed.
const std::string& PendingStationKeyPath();

// Writes the pending key file with a new key, naming the readable key of
// "station/key.json" as its predecessor.
Result<GeneratedKey> BeginStationKeyChange(arvostore::ArvoStore& store, const std::string& clientVersion);
// Replaces the key file with the pending one and removes the pending file.
Error CommitStationKeyChange(arvostore::ArvoStore& store);
// Rolls an interrupted change forward; does nothing without a pending key file.
// Changes the encrypter's station key while it works.
Error FinishInterruptedStationKeyChange(arvostore::ArvoStore& store, encrypter::Encrypter& encrypter);

}  // namespace updagent::arvoservice
