// Writes the seed corpus of the received-datagram fuzzer: each SIP torture message of
// tests/data/sip_torture, plain and wrapped, beside the hand-made seeds of corpus/.
//   sip_datagram_seeds <torture message folder> <out folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/RfcMessageText.h"
#include "voip/signalling/ua/SipDatagram.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const char* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <torture message folder> <out folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[2];
    fs::create_directories(out);
    int written = 0;
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".txt") continue;
        const std::string text = sip_text::load(entry.path().string());
        const std::string name = "rfc_" + entry.path().stem().string();
        write_file(out / (name + ".sip"), text.data(), text.size());
        std::vector<std::uint8_t> wrapped;
        if (ua::sip_datagram_wrap(text, wrapped) == 0) {
            write_file(out / (name + ".wrapped"), reinterpret_cast<const char*>(wrapped.data()),
                       wrapped.size());
        }
        ++written;
    }
    std::printf("%d torture messages written to %s\n", written, out.c_str());
    return written > 0 ? 0 : 1;
}
