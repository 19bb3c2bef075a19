#pragma once
// Texts the More tab's pages take from the bundle's text files (the localisation table's texts
// come through platform::localized).
#include <string>

namespace more_texts {

// A format's first "%@" replaced by the text; the text is not read as a format, so a "%" in
// it stays as it is.
std::string formatWithText(const std::string& format, const std::string& text);
// A UTF-8 text file of the bundle without extension ("serviceTerms"); empty when missing.
std::string bundleText(const std::string& name);

}  // namespace more_texts
