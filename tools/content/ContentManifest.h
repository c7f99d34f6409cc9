// The content manifest: every picture, sprite sheet, bitmap font and sound that the program
// loads by name, with what each one shows. The generator (ddz-content) draws the files from it
// and the content tests check the generated folder against it.
//
// Text format, one entry per line, '#' starts a comment, fields separated by blanks:
//
//   KIND NAME [key=value]...          KIND: image, cards, sheet, frame, font, sound, music
//   frame SHEET NAME [key=value]...   a frame of an earlier "sheet" line
//
// A NAME holding "%d" is a series: "range=A-B" (or "range=A,B,C") expands it into one entry per
// number; "%d" inside any value is replaced by the same number. A field in double quotes
// may hold blanks ("Loading/Loading (%d).png"). In a series, "say=" (the words a voice
// speaks) lists one item per number of the range, separated by '|'.
// Keys used by every kind:
//   size=WxH    picture size in pixels (image, frame; the cell size for cards)
//   art=STYLE   how the generator draws it (see Art.cpp)
// Sounds: tone=STYLE the synthesized effect; say=TEXT the tone-numbered pinyin a voice speaks
// when the build has a speech synthesizer (see Sound.h).
// The first malformed line stops parsing with its line number in the error text.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace content {

enum class Kind { Image, Cards, Sheet, Frame, Font, Sound, Music };

struct Entry {
  Kind kind = Kind::Image;
  std::string name;   // path under the content folder; for a frame, the frame's name
  std::string sheet;  // frames only: the sheet's path
  int index = -1;     // the series number, -1 outside a series
  int line = 0;       // manifest line, for messages
  int width = 0;      // from size=, 0 when absent
  int height = 0;
  std::map<std::string, std::string> props;

  // A property, or def when absent.
  std::string get(const std::string& key, const std::string& def = "") const;
  int getInt(const std::string& key, int def) const;
};

struct Manifest {
  std::vector<Entry> entries;  // in file order, series expanded

  // Entries of one kind; frames of one sheet.
  std::vector<const Entry*> ofKind(Kind k) const;
  std::vector<const Entry*> framesOf(const std::string& sheet) const;
  const Entry* find(const std::string& name) const;  // any kind but frames; nullptr if absent
};

// Parses manifest text. False with a message "line N: ..." on the first malformed line:
// an unknown kind, a missing name, a bad size or range, a series without a range, a frame
// of an unknown sheet, or a name that appears twice.
bool ParseManifest(const std::string& text, Manifest& out, std::string& error);
bool LoadManifest(const std::string& path, Manifest& out, std::string& error);

// The texture picture of a sheet entry (its texture= value, else the sheet name with .png).
std::string SheetTexture(const Entry& sheet);
// The page picture of a font entry: the font's name with .png in place of .fnt.
std::string FontPage(const Entry& font);

const char* KindName(Kind k);

// The items of a list value: "a|b|c" (or another separator) gives a, b and c; "" gives one
// empty item.
std::vector<std::string> SplitList(const std::string& s, char separator = '|');

}  // namespace content
