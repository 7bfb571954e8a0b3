// Internal: the three file names of a keyed file name.
#pragma once

#include <string>
#include <string_view>

namespace stockhand {

struct KeyedFileNames {
  std::string data;       // N.DAT
  std::string index;      // N.IX
  std::string companion;  // N.DIA
  std::string journal;    // N.JNL, beside the data file (journal.h)
};

// Blanks are removed; "A;B" names data and companion file A and index file B; a name whose last
// "." is not followed by a directory separator ("\" or "/") has its extension replaced, others get
// "." appended; the engine adds DAT, IX or DIA. Paths are kept whole: the old limit of 64
// characters would, under today's long directory names, silently name another file.
KeyedFileNames MakeKeyedFileNames(std::string_view name);

}  // namespace stockhand
