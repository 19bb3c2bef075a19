#pragma once
// Echo mode of the operator's RTP peer: two UDP sockets (RTP and RTCP) and a thread that
// sends every RTP packet from the call's remote host back to the call's remote RTP port,
// byte for byte. RTCP is read and dropped.
#include <atomic>
#include <mutex>
#include <thread>

#include <sys/socket.h>

#include "tools/operator_sim/rtp/RtpPeer.h"

namespace operator_sim {

class RtpEchoPeer : public RtpPeer {
public:
    RtpEchoPeer() = default;
    ~RtpEchoPeer() override;
    RtpEchoPeer(const RtpEchoPeer&) = delete;
    RtpEchoPeer& operator=(const RtpEchoPeer&) = delete;

    // Binds the port pair and starts the thread; false with the reason in *error.
    bool open(const RtpPeerOptions& options, std::string* error);

    int rtpPort() const override { return rtpPort_; }
    int rtcpPort() const override { return rtpPort_ == 0 ? 0 : rtpPort_ + 1; }
    using RtpPeer::start;
    int start(int payloadType, const std::string& remoteIp, int remoteRtpPort,
              int telephoneEventPayloadType) override;
    void bindPayload(int, const std::string&) override {}
    void stop() override;
    std::uint64_t packetsReceived() const override { return packetsReceived_.load(); }
    std::vector<std::int16_t> heard() const override { return {}; }
    std::vector<int> telephoneEvents() const override { return {}; }

private:
    bool bindPair(const std::string& ip, int port);
    void run();
    void echoOne();

    int family_ = AF_INET;
    int rtpFd_ = -1;
    int rtcpFd_ = -1;
    int wakeFd_ = -1;
    int rtpPort_ = 0;

    std::mutex mutex_;  // guards the remote endpoint and the state
    bool started_ = false;
    bool stopped_ = false;
    sockaddr_storage remote_{};
    socklen_t remoteLength_ = 0;

    std::atomic<std::uint64_t> packetsReceived_{0};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace operator_sim
