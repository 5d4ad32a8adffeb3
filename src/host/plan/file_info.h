// --info: what a file's SAUCE record says, what is wrong with it, and what ansiscope will
// do with it, as text or as one JSON object a line. Every text from the file comes out
// with control characters replaced: a hostile record cannot reach the terminal raw.
#pragma once

#include <string>

#include "host/options/options.h"
#include "render/formats/sauce.h"

namespace ansiscope {

// The report of one file; false with error set (one line) when it cannot be read.
bool FileInfo(const std::string& path, const std::string& label, const HostOptions& options,
              InfoFormat format, std::string* report, std::string* error);
// The report of a file already scanned (a pack's member, a gallery's piece).
std::string InfoReport(const SauceScan& scan, const std::string& label, const HostOptions& options,
                       InfoFormat format);

}  // namespace ansiscope
