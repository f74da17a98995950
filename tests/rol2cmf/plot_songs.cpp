// plot_songs DIR: the songs the picture tests draw, written by the converter's own ROL
// writer. SONG.ROL has three named voices of half-second notes (120 beats a minute, 4
// ticks a beat); MOVED.ROL is the same song with the note of voice 2 at 3.0 s a
// semitone higher; MARKUP.ROL names its voices with the characters markup reserves.
#include <cstdio>
#include <string>

#include "rol2cmf/formats/rol.h"

using namespace tambrilo;

namespace {

rol2cmf::RolSong Song(const char* const names[3]) {
  static const char* const timbres[] = {"PIANO1", "BASS1", "FLUTE1"};
  static const int keys[3][16] = {{64, 64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 64, 62, 62, 60},
                                  {48, 48, 43, 43, 48, 48, 43, 43, 45, 45, 41, 41, 43, 43, 48, 48},
                                  {55, 57, 59, 60, 59, 57, 55, 57, 59, 55, 57, 59, 60, 59, 57, 55}};
  rol2cmf::RolSong s;
  s.tickBeat = 4;
  s.beatMeasure = 4;
  s.basicTempo = 120;
  s.tempo = {{0, 1.0f}};
  s.voices.resize(11);
  for (size_t v = 0; v < 3; ++v) {
    rol2cmf::RolVoice& voice = s.voices[v];
    voice.name = names[v];
    for (int key : keys[v]) voice.notes.push_back({key, 4});
    voice.timbres = {{0, timbres[v]}};
    voice.volumes = {{0, 1.0f}};
    voice.pitches = {{0, 1.0f}};
  }
  return s;
}

bool Write(const std::string& path, const rol2cmf::RolSong& song) {
  const std::vector<uint8_t> bytes = rol2cmf::WriteRol(song);
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (f && std::fclose(f) == 0) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fputs("usage: plot_songs DIR\n", stderr), 2;
  const std::string dir = argv[1];
  static const char* const plain[] = {"Lead", "Bass", "Inner"};
  static const char* const markup[] = {"<b>&amp;", "\"quoted\"", "it's <&>"};
  rol2cmf::RolSong moved = Song(plain);
  moved.voices[2].notes[6].key += 1;  // tick 24: 3.0 s
  const bool ok = Write(dir + "/SONG.ROL", Song(plain)) && Write(dir + "/MOVED.ROL", moved) &&
                  Write(dir + "/MARKUP.ROL", Song(markup));
  return ok ? 0 : 1;
}
