// The sealer of the records' secret fields: the process's one encrypter, bound
// once at start before any record is coded.
#pragma once

#include "updagent/encrypter/interfaces.h"

namespace updagent::model {

// Binds the sealer; the sealer must outlive every use of the records.
void Initialise(const encrypter::IEncrypter& sealer);

// The bound sealer, or null before Initialise.
const encrypter::IEncrypter* Sealer();

}  // namespace updagent::model
