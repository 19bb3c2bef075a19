#include "voip/media/CompactHeaderModifier.h"

#include <ortp/ortp.h>

#include <cstring>

#include "platform/voice/PacketModeFlag.h"
#include "platform/voice/TransportHooks.h"

namespace qx_media_engine {
namespace {

int onSend(RtpTransportModifier* view, mblk_t* message) {
    return CompactHeaderModifier::of(view).processOnSend(message);
}

int onReceive(RtpTransportModifier* view, mblk_t* message) {
    return CompactHeaderModifier::of(view).processOnReceive(message);
}

void onDestroy(RtpTransportModifier* view) {
    // Takes the modifier back from oRTP; it owns the view, so both end here.
    std::unique_ptr<CompactHeaderModifier> owner(&CompactHeaderModifier::of(view));
}

int wholeSize(mblk_t* message) { return static_cast<int>(msgdsize(message)); }

}  // namespace

CompactHeaderModifier::CompactHeaderModifier(bool rtp)
    : rtp_(rtp), view_(std::make_unique<RtpTransportModifier>()) {
    std::memset(view_.get(), 0, sizeof(RtpTransportModifier));
    view_->data = this;
    view_->t_process_on_send = onSend;
    view_->t_process_on_receive = onReceive;
    view_->t_destroy = onDestroy;
}

CompactHeaderModifier::~CompactHeaderModifier() = default;

RtpTransportModifier* CompactHeaderModifier::create(bool rtp) {
    auto modifier = std::make_unique<CompactHeaderModifier>(rtp);
    RtpTransportModifier* view = modifier->view_.get();
    modifier.release();  // owned by oRTP from here on, ended through onDestroy
    return view;
}

CompactHeaderModifier& CompactHeaderModifier::of(RtpTransportModifier* view) {
    return *static_cast<CompactHeaderModifier*>(view->data);
}

void CompactHeaderModifier::install() {
    voice::TransportHooks::setFactory([](int) {
        return voice::ChannelModifiers{create(true), create(false)};
    });
}

void CompactHeaderModifier::uninstall() { voice::TransportHooks::setFactory({}); }

int CompactHeaderModifier::processOnSend(mblk_t* message) {
    if (!rtp_ || !voice::PacketModeFlag::isOn()) return wholeSize(message);
    if (message->b_cont != nullptr) msgpullup(message, static_cast<size_t>(-1));
    std::size_t length = static_cast<std::size_t>(message->b_wptr - message->b_rptr);
    // A packet the compact form cannot carry goes out with its standard header.
    compress_rtp_header(sender_, message->b_rptr, length);
    // oRTP moves the write pointer by the change of the size returned here.
    return static_cast<int>(length);
}

int CompactHeaderModifier::processOnReceive(mblk_t* message) {
    const int size = wholeSize(message);
    if (message->b_cont != nullptr) return size;
    std::size_t length = static_cast<std::size_t>(message->b_wptr - message->b_rptr);
    if (!is_compact_rtp_packet(message->b_rptr, length)) return size;
    if (!receiver_) receiver_ = std::make_unique<CompactReceiverState>(expansionSsrc());
    const std::size_t capacity =
        static_cast<std::size_t>(dblk_lim(message->b_datap) - message->b_rptr);
    // Packets that cannot be expanded stay as they are; the kit then drops them as invalid.
    expand_compact_rtp_header(*receiver_, message->b_rptr, capacity, length);
    return static_cast<int>(length);
}

std::uint32_t CompactHeaderModifier::expansionSsrc() const {
    const std::uint32_t own =
        view_->session != nullptr ? rtp_session_get_send_ssrc(view_->session) : 0;
    return own + kExpansionSsrcOffset;
}

}  // namespace qx_media_engine
