// Plays one music file with the system's AdPlug library (used as a black box,
// through its installed headers only) on a recording chip, and returns every
// register write with the player update that made it.
#pragma once

#include <string>

#include "tests/roundtrip/opl_notes.h"

namespace oplrecord {

struct Options {
  // Served whenever the player opens a "*.bnk" file: AdPlug's ROL player looks
  // only for "standard.bnk" beside the song. Empty: the player looks itself.
  std::string bank;
  // Only this AdPlug player (its type, e.g. "Creative Music File", or one of
  // its extensions, e.g. "rol"), so that a file it refuses is an error rather
  // than silently played by another player. Empty: any.
  std::string player;
  double maxSeconds = 1200;  // stop there even if the player never ends
  // AdPlug's reference format (its test program's output, for the .ref
  // files): the chip reports itself as OPL3, as that program does.
  bool refFormat = false;
};

struct Recording {
  bool ok = false;
  std::string error;  // why the file could not be played
  std::string type;   // the AdPlug player that played it
  std::string title, author, description;  // as the player reports them
  oplnotes::Log log;
  std::string refText;   // with Options::refFormat
  bool ended = false;    // the player reported the song's end
  float lastRefresh = 0;
};

Recording Record(const std::string& music, const Options& options);

// Loads an AdPlug reference log (.ref) or plays a music file: ".ref" files are
// parsed, anything else is recorded. The player is pinned by extension
// (.rol -> the ROL player, .cmf -> the CMF player) unless options name one.
Recording Load(const std::string& path, Options options);

// Length of one CMF timer tick in ms (1000 / ticksPerSecond from the header),
// or 0 when the file is not a CMF that can be read.
double CmfTickMs(const std::string& path);

}  // namespace oplrecord
