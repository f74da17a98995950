// The one table of the player families: every part that lists them (the check, its
// verdict and table, --help, the conversion's targets) reads them here, in this order.
#include <algorithm>
#include <array>
#include <string>

#include "rol2cmf/players/families/family.h"

namespace tambrilo::rol2cmf {

extern const PlayerFamily kRolPlayerFamily, kDriver11Family, kDriver13Family, kAdplugFamily, kAdplug268Family;
extern const LevelChoice kDriver11Choice, kDriver13Choice;

namespace {

constexpr auto kCmfPlayers = std::to_array<const PlayerFamily*>(
    {&kDriver11Family, &kDriver13Family, &kAdplugFamily, &kAdplug268Family});
// Both targets keep AdPlug up to 2.4, the one most users have, as near as they can.
constexpr auto kTargets = std::to_array<DriverTarget>({
    {&kDriver13Family, &kDriver13Choice, &kAdplugFamily, "adplug"},
    {&kDriver11Family, &kDriver11Choice, &kAdplugFamily, "driver"},
});

}  // namespace

int LevelSpan::Distance(int level) const { return std::max(std::abs(low - level), std::abs(high - level)); }

const PlayerFamily& RolPlayer() { return kRolPlayerFamily; }
std::span<const PlayerFamily* const> CmfPlayers() { return kCmfPlayers; }
std::span<const DriverTarget> DriverTargets() { return kTargets; }
const DriverTarget& DefaultDriverTarget() { return kTargets.front(); }

const DriverTarget* FindDriverTarget(std::string_view option) {
  for (const DriverTarget& t : kTargets)
    if (option == t.Option()) return &t;
  return nullptr;
}

const DriverTarget* FindDriverTargetByName(std::string_view name) {
  for (const DriverTarget& t : kTargets)
    if (name == t.targetName) return &t;
  return nullptr;
}

DetuneReach HeldPitchReach() {
  DetuneReach reach{64, 64};
  for (const PlayerFamily* f : kCmfPlayers)
    if (!f->followsBends)
      reach = {std::min(reach.down, f->detuneReach.down), std::min(reach.up, f->detuneReach.up)};
  return reach;
}

std::string_view DepthForcedFrom() {
  // The table lists the older versions first.
  for (const PlayerFamily* f : kCmfPlayers)
    if (*f->forcesDepthFrom) return f->forcesDepthFrom;
  return "";
}

std::string DriverOptionsHelp() {
  // "      --driver=1.3     (default) exact on ..." wrapped at 78 columns under the text.
  const std::string indent(23, ' ');
  std::string out;
  for (const DriverTarget& t : kTargets) {
    std::string text = &t == &kTargets.front() ? "(default) exact" : "exact";
    bool first = true;
    for (const PlayerFamily* f : kCmfPlayers)
      if (std::string_view(f->option) == t.Option()) {
        text += (first ? " " : " and ") + std::string(f->helpName);
        first = false;
      }
    std::string line = "      --driver=" + std::string(t.Option());
    line.resize(indent.size(), ' ');
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(at, end - at);
      if (line.size() > indent.size() && line.size() + 1 + word.size() > 78) {
        out += line + "\n";
        line = indent;
      } else if (line.size() > indent.size()) {
        line += ' ';
      }
      line += word;
      at = end + 1;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace tambrilo::rol2cmf
