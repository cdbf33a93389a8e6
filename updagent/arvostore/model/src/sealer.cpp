#include "updagent/model/sealer.h"

#include <atomic>

namespace updagent::model {
namespace {

std::atomic<const encrypter::IEncrypter*> boundSealer = nullptr;

}  // namespace

void Initialise(const encrypter::IEncrypter& sealer) { boundSealer.store(&sealer); }

const encrypter::IEncrypter* Sealer() { return boundSealer.load(); }

}  // namespace updagent::model
