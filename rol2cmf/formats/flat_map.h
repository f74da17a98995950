// A map that only grows, in one array probed in line: for the converter's memos, asked
// once or more a note in a large song about the same few keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tambrilo::rol2cmf {

// An integer key (a memo's question packed into a word), or a key that folds itself
// into one (Word()), spread over the table.
struct WordHash {
  size_t operator()(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32); }
  template <class K>
  requires requires(const K& k) { k.Word(); }
  size_t operator()(const K& key) const { return (*this)(key.Word()); }
};

template <class K, class V, class Hash = WordHash>
class FlatMap {
 public:
  // The value for key, made from V() when the key is new; true when it is.
  std::pair<V*, bool> TryEmplace(const K& key) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(key)&mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.used) {
        s.used = true;
        s.key = key;
        ++size_;
        return {&s.value, true};
      }
      if (s.key == key) return {&s.value, false};
    }
  }

  // The value for key, or null when it has none.
  const V* Find(const K& key) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(key)&mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  size_t Size() const { return size_; }

 private:
  struct Slot {
    K key{};
    V value{};
    bool used = false;
  };
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
    const size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
      if (!s.used) continue;
      size_t i = Hash{}(s.key) & mask;
      while (slots_[i].used) i = (i + 1) & mask;
      slots_[i] = std::move(s);
    }
  }
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace tambrilo::rol2cmf
