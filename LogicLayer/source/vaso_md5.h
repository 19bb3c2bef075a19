#pragma once
// Message digests as hex text: MD5 signs every server request and hashes passwords before
// they leave the device; SHA-1 serves the few places that ask for it.
#include <string>
#include <string_view>

class vaso_md5 {
public:
    // The shared instance, created on first use. It holds no state, so any thread may use it.
    static vaso_md5& shareUtility();

    // MD5 of the text's UTF-8 bytes up to the first zero byte, as 32 lower-case hex digits.
    // Empty only when the digest could not be computed (the failure is logged).
    std::string md5(std::string_view text) const;

    // SHA-1 of all of the text's UTF-8 bytes, as 40 upper-case hex digits.
    // Empty only when the digest could not be computed (the failure is logged).
    std::string getShaString(std::string_view text) const;

private:
    vaso_md5() = default;
};
