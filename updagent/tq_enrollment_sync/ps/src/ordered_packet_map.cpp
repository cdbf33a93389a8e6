#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

constexpr std::size_t kInitialRoom = 25;

}  // namespace

OrderedPacketMap::OrderedPacketMap() { eids_.reserve(kInitialRoom); }

std::ptrdiff_t OrderedPacketMap::searchIndex(const Eid& eid) const {
  std::ptrdiff_t low = 0;
  std::ptrdiff_t high = static_cast<std::ptrdiff_t>(eids_.size()) - 1;
  while (low <= high) {
    const std::ptrdiff_t middle = low + (high - low) / 2;
    const int order = eids_[static_cast<std::size_t>(middle)].OrderCompare(eid);
    if (order == 0) return middle;
    if (order < 0) low = middle + 1;
    else high = middle - 1;
  }
  return -low - 1;
}

void OrderedPacketMap::set(const Eid& eid, PacketPtr packet) {
  auto [entry, inserted] = packets_.try_emplace(eid.String(), std::move(packet));
  if (!inserted) {
    entry->second = std::move(packet);
    return;
  }
  const std::ptrdiff_t index = searchIndex(eid);
  if (index < 0) eids_.insert(eids_.begin() + (-index - 1), eid);
}

bool OrderedPacketMap::Has(const Eid& eid) const {
  std::lock_guard lock(mutex_);
  return packets_.contains(eid.String());
}

std::pair<PacketPtr, bool> OrderedPacketMap::Get(const Eid& eid) const {
  std::lock_guard lock(mutex_);
  auto found = packets_.find(eid.String());
  if (found == packets_.end()) return {nullptr, false};
  return {found->second, true};
}

void OrderedPacketMap::Set(const Eid& eid, PacketPtr packet) {
  std::lock_guard lock(mutex_);
  set(eid, std::move(packet));
}

void OrderedPacketMap::Add(std::vector<PacketPtr> packets, bool keep) {
  std::lock_guard lock(mutex_);
  if (!keep) {
    std::vector<Eid> fresh;
    fresh.reserve(kInitialRoom);
    eids_.swap(fresh);
    packets_.clear();
  }
  for (auto& packet : packets) {
    const Eid eid = packet->Eid();
    set(eid, std::move(packet));
  }
}

void OrderedPacketMap::Remove(const Eid& eid) {
  std::lock_guard lock(mutex_);
  packets_.erase(eid.String());
  const std::ptrdiff_t index = searchIndex(eid);
  if (index >= 0) eids_.erase(eids_.begin() + index);
}

std::size_t OrderedPacketMap::Len() const {
  std::lock_guard lock(mutex_);
  return eids_.size();
}

std::vector<PacketPtr> OrderedPacketMap::Filter(const Eid& from, std::size_t n, const FilterFunc& predicate) const {
  std::lock_guard lock(mutex_);
  std::vector<PacketPtr> selected;
  if (n == 0) return selected;
  for (const Eid& eid : eids_) {
    if (!eid.IsAfter(from)) continue;
    const PacketPtr& packet = packets_.at(eid.String());
    if (!predicate(*packet)) continue;
    selected.push_back(packet);
    if (selected.size() >= n) break;
  }
  return selected;
}

void OrderedPacketMap::Walk(const WalkFunc& predicate) const {
  std::lock_guard lock(mutex_);
  for (const Eid& eid : eids_) {
    if (!predicate(packets_.at(eid.String()))) return;
  }
}

}  // namespace updagent::tq_enrollment_sync::ps
