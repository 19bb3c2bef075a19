/*
 * Holds one process-wide RTP profile, created on first use and filled with two voice codecs. Later
 * entries replace a slot's payload type and destroy the old one only when the profile allocated
 * it.
 */
#include "voip/signalling/sal/AudioProfile.h"

#include <memory>

namespace {

struct ProfileDeleter {
    void operator()(RtpProfile* profile) const { rtp_profile_destroy(profile); }
};
using ProfilePtr = std::unique_ptr<RtpProfile, ProfileDeleter>;

// A function-local static, created empty; sal_av_profile fills it on first call.
ProfilePtr& profile_holder() {
    static ProfilePtr profile;
    return profile;
}

void destroy_owned_entry(RtpProfile& profile, int number) {
    PayloadType* old = rtp_profile_get_payload(&profile, number);
    // The slot is cleared before the old entry is destroyed. Only entries flagged allocated are
    // destroyed, since the profile does not own the rest.
    rtp_profile_set_payload(&profile, number, nullptr);
    if (old && (old->flags & PAYLOAD_TYPE_ALLOCATED)) payload_type_destroy(old);
}

void enter(RtpProfile& profile, int number, PayloadTypePtr payload) {
    // The number is stamped on the payload, the previous entry goes, and ownership then passes to
    // the profile through release.
    payload_type_set_number(*payload, number);
    destroy_owned_entry(profile, number);
    rtp_profile_set_payload(&profile, number, payload.release());
}

} // namespace

void audio_profile_init(RtpProfile& profile) {
    // Every slot is cleared, so payload types entered earlier through sal_av_profile_assign are
    // gone after a reset.
    for (int number = 0; number < RTP_PROFILE_MAX_PAYLOADS; ++number)
        destroy_owned_entry(profile, number);
    rtp_profile_set_name(&profile, "AV profile");
    enter(profile, kSilkPayloadNumber,
          payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "SILK", 16000, 1, 8000));
    enter(profile, kG729PayloadNumber,
          payload_type_make(PAYLOAD_AUDIO_PACKETIZED, "G729", 8000, 1, 8000));
}

RtpProfile& sal_av_profile() {
    ProfilePtr& holder = profile_holder();
    if (!holder) {
        holder.reset(rtp_profile_new("AV profile"));
        audio_profile_init(*holder);
    }
    return *holder;
}

bool sal_av_profile_assign(int number, PayloadTypePtr payload) {
    // On rejection the payload type is destroyed when its owning pointer goes out of scope.
    if (!payload_number_valid(number) || !payload) return false;
    enter(sal_av_profile(), number, std::move(payload));
    return true;
}

void sal_av_profile_reset() { audio_profile_init(sal_av_profile()); }
