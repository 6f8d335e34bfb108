// Medium descriptions of the Discogs refinement: the special pressing named
// by a folder ("… [SHM-CD]"), the medium a Discogs release's first format
// describes, and the MQA / UHQCD marks of its notes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace lookup {

// The special format named in a folder name (upper-cased, first word of the
// list found as a substring): "SHM-SACD", "SHM-CD", …, "24KARAT" as "Gold CD".
// Empty when none.
std::string special_format_of_folder(const std::string& folder_name);

// The medium of a release's first format, or empty when the release has no
// format or the format says nothing usable (the current medium then stays):
// "SACD" / "SHM-SACD" for SACD formats, else the first special description
// ("SHM-CD", "XRCD24", "Mini LP", …) as Discogs writes it, else the format's
// name followed by its descriptions that are not generic ("CD, Remastered").
std::string medium_of_release(const nlohmann::json& release);

// The medium after the MQA and UHQCD marks of the release's notes and first
// format's descriptions are applied to `media` ("SHM-CD" becomes
// "SHM-CD (MQA)", "CD" becomes "MQA-CD", with UHQCD "UHQCD (MQA)").
std::string with_mqa_marks(const nlohmann::json& release, const std::string& media);

// The first format object of a release (null when none).
const nlohmann::json& first_format(const nlohmann::json& release);

}  // namespace lookup
