/*
 * Creates and drives the call core's calls: it builds each call with a free audio port pair and a
 * log entry, offers an SDP audio description from the enabled codecs, and starts, redirects or
 * stops the audio engine from the description both sides agreed on. Every state change goes
 * through core_call_set_state. That function removes ended calls from core->calls into
 * ended_calls, writes the log and frees everything at Released. The public entry points place,
 * answer, end, pause and resume calls while holding the core lock, and take the signalling stack's
 * lock second when they touch media or state. Two timer functions send the INVITE after an
 * unanswered OPTIONS ping and end incoming calls left ringing too long; they share the same
 * deadlines.
 */
#include "voip/signalling/core/CoreCall.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/foundation/Random.h"
#include "voip/signalling/core/CallEndReasons.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreCodecs.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/core/CoreProxyConfig.h"
#include "voip/signalling/core/CoreTransfer.h"
#include "voip/signalling/core/EnumDomain.h"
#include "voip/signalling/core/EnumLookup.h"
#include "voip/signalling/sal/AudioProfile.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/PayloadBandwidth.h"

namespace {

// Candidate offsets move by two, so 50 offsets give 50 candidate ports: with a configured audio
// base of 7078 the ports tried are 7078, 7080, and so on up to 7176.
constexpr int kPortOffsets = 50;
// How long an outgoing call waits in OutgoingInit for its OPTIONS ping before the INVITE goes out
// anyway. Both callcore_check_call_timers and callcore_next_call_timer use it, so the deadline
// they compute and the one they check agree.
constexpr std::int64_t kPingWaitSeconds = 2;
// What the far end that asked for a transfer hears of a new call ended before its answer.
constexpr int kTransferEndedStatus = 487;

// Formats the core clock's wall time in the local time zone with the locale's %c form, for the
// call log. localtime_r fills a local struct instead of the shared static one that localtime uses.
std::string start_date_text(CallCore* core) {
    const std::time_t wall = std::chrono::system_clock::to_time_t(core->clock->wallNow());
    std::tm local{};
    localtime_r(&wall, &local);
    char text[129] = {};
    std::strftime(text, sizeof text, "%c", &local);
    return text;
}

// Only calls still in core->calls count. A call that has ended has left that list, so its port can
// be given out again.
bool port_in_use(CallCore* core, int port, bool video) {
    return std::any_of(core->calls.begin(), core->calls.end(), [&](const auto& call) {
        return (video ? call->video_port : call->audio_port) == port;
    });
}

// The first offset whose audio port no listed call uses, and which hold_audio_ports can open,
// wins; video takes the same offset from its own base. The new call is not yet in core->calls at
// this point, so it cannot clash with itself. When all 50 offsets fail, this function assigns
// nothing and only logs a warning.
void choose_ports(CallCore* core, CoreCall& call) {
    for (int offset = 0; offset < kPortOffsets * 2; offset += 2) {
        const int audio = core->rtp_conf.audio_rtp_port + offset;
        if (port_in_use(core, audio, false)) continue;
        // Another program on this machine may hold the pair: the engine could not open it,
        // and the call would be answered to a port nothing of ours listens on. Held from
        // here on, nothing can take it before the call's media starts on it.
        std::optional<RtpPortPair> held =
            core->hold_audio_ports ? core->hold_audio_ports(audio) : RtpPortPair(audio);
        // An empty result means the pair could not be held on this machine, so the next offset is
        // tried.
        if (!held) {
            core_message("Audio port %d is taken on this machine, offering another.", audio);
            continue;
        }
        call.audio_ports = std::move(held);
        call.audio_port = audio;
        call.video_port = core->rtp_conf.video_rtp_port + offset;
        return;
    }
    core_warning("Could not find any free port !");
}

// Shared setup for both directions. The log status starts as aborted, so a call that ends without
// another status is recorded that way. As soon as any call is created, every friend is shown as on
// the phone. This function does not add the call to core->calls.
std::shared_ptr<CoreCall> new_call_common(CallCore* core, const CoreAddress& from,
                                          const CoreAddress& to, int dir) {
    auto call = std::make_shared<CoreCall>();
    call->core = core;
    call->dir = dir;
    call->start_time = core->now();
    call->log.dir = dir;
    call->log.from = from.asString().value_or("");
    call->log.to = to.asString().value_or("");
    call->log.start_date = start_date_text(core);
    call->log.status = CoreCallAborted;
    choose_ports(core, *call);
    if (core->presence.notify_all_friends)
        core->presence.notify_all_friends(core, kCorePresenceOnThePhone);
    return call;
}

// Takes the tighter of the download and upload limits and ignores one that is zero or negative;
// gives -1 when neither is set. For example, 512 down and 0 up gives 512, while 512 down and 128
// up gives 128.
int bandwidth_limit(const CallCore* core) {
    const int down = core->net_conf.download_bw;
    const int up = core->net_conf.upload_bw;
    if (down <= 0 && up <= 0) return -1;
    if (down <= 0) return up;
    if (up <= 0) return down;
    return std::min(down, up);
}

// The profile's number for a companion of the codecs (telephone events, comfort noise) at
// that clock rate, or -1.
int companion_number(bool (*isKind)(const PayloadType&), int rate) {
    // Scans numbers 0 up to RTP_PROFILE_MAX_PAYLOADS - 1 in the shared AV profile. When several
    // entries match the kind and rate, the lowest number wins.
    RtpProfile& profile = sal_av_profile();
    for (int number = 0; number < RTP_PROFILE_MAX_PAYLOADS; ++number) {
        const PayloadType* payload = rtp_profile_get_payload(&profile, number);
        if (payload && isKind(*payload) && payload->clock_rate == rate) return number;
    }
    return -1;
}

void add_companions(SalPayloadList& payloads, const std::vector<int>& rates,
                    bool (*isKind)(const PayloadType&)) {
    // Rates are handled in the order given. A rate for which the profile has no such companion
    // adds nothing, so the list can end up with fewer companions than rates.
    for (const int rate : rates) {
        if (const int number = companion_number(isKind, rate); number >= 0) {
            PayloadTypePtr copy =
                payload_type_copy(*rtp_profile_get_payload(&sal_av_profile(), number));
            // The copy is bound to the number it has in the profile, so the offer lists it under
            // that number.
            payload_type_set_number(*copy, number);
            payloads.push_back(std::move(copy));
        }
    }
}

// The offer's audio list is built from the enabled real codecs, in the core's order, minus those
// that payload_usable_for_bandwidth rejects for the limit, followed by the companions. For
// example, codecs at 8000 and 16000 Hz give the rates {8000, 16000}, then CN/8000, CN/16000,
// telephone-event/8000 and telephone-event/16000, where the profile has them.
SalPayloadList local_audio_payloads(CallCore* core) {
    SalPayloadList payloads;
    const int limit = bandwidth_limit(core);
    for (const auto& codec : core->audio_codecs) {
        // Entries that are not codecs are skipped here; the companions come from the profile below
        // instead.
        if (!core_payload_enabled(*codec) || !payload_type_is_codec(*codec)) continue;
        if (!payload_usable_for_bandwidth(*codec, limit)) {
            core_message("Codec %s/%i eliminated because of audio bandwidth constraint.",
                         codec->mime_type, codec->clock_rate);
            continue;
        }
        payloads.push_back(payload_type_copy(*codec));
    }
    // Comfort noise, then telephone events, for each clock rate offered in the codecs' order:
    // both run at the clock of the codec they go with (RFC 3389, RFC 4733 2.1).
    std::vector<int> rates;
    // Removes repeated rates but keeps the first place of each, so the companions follow the
    // codecs' order.
    for (const auto& payload : payloads) {
        if (std::find(rates.begin(), rates.end(), payload->clock_rate) == rates.end())
            rates.push_back(payload->clock_rate);
    }
    add_companions(payloads, rates, payload_type_is_comfort_noise);
    add_companions(payloads, rates, payload_type_is_telephone_event);
    return payloads;
}

// Accepts only numeric IPv4 or IPv6 text; a host name fails both checks. The buffer has the size
// of an IPv6 address, which is the larger of the two.
bool valid_media_address(const std::string& address) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, address.c_str(), buffer) == 1;
}

// When the agreed description has both an RTP/SAVP and an RTP/AVP audio stream, the secure one is
// chosen.
const SalStreamDescription* agreed_audio_stream(const SalMediaDescription& md) {
    if (auto* stream = sal_media_description_find_stream(md, SalProtoRtpSavp, SalAudio))
        return stream;
    return sal_media_description_find_stream(md, SalProtoRtpAvp, SalAudio);
}

// The payload in use: the first one the matching agreed on for sending.
const PayloadType* used_payload(const SalPayloadList& payloads) {
    // Companion payloads can also carry the send flag. They are passed over by the codec check, so
    // the result is always a real codec.
    for (const auto& payload : payloads) {
        if ((payload->flags & PAYLOAD_TYPE_FLAG_CAN_SEND) && payload_type_is_codec(*payload))
            return payload.get();
    }
    return nullptr;
}

// The agreed payload of that name at the codec's clock rate (RFC 4733 2.1, RFC 3389): the
// one the engine may send beside the codec; -1 when the call agreed on none.
int companion_payload(const SalPayloadList& payloads, const PayloadType& codec, const char* mime) {
    // Names compare without regard to case, and only the codec's own clock rate counts: with
    // PCMU/8000 in use, a telephone-event/16000 is never picked.
    for (const auto& payload : payloads) {
        if ((payload->flags & PAYLOAD_TYPE_FLAG_CAN_SEND) && payload->mime_type &&
            strcasecmp(payload->mime_type, mime) == 0 && payload->clock_rate == codec.clock_rate)
            return payload_type_number(*payload);
    }
    return -1;
}

// What arrives under the numbers our side of the exchange gave (RFC 3264 5.1): every payload
// the agreed list lets us receive, by the encoding its number is bound to. A number given
// twice keeps its first binding; the engine takes no more than it has room for.
std::vector<CoreCallPayload> received_payloads(const SalPayloadList& payloads) {
    std::vector<CoreCallPayload> received;
    // Only payloads we may receive are bound. For example, the list 0 PCMU, 101 telephone-event, 0
    // again gives two bindings, 0 and 101.
    for (const auto& payload : payloads) {
        if ((payload->flags & PAYLOAD_TYPE_FLAG_CAN_RECV) == 0) continue;
        const int number = payload_type_number(*payload);
        if (!payload_number_valid(number) ||
            std::any_of(received.begin(), received.end(),
                        [number](const CoreCallPayload& p) { return p.number == number; }))
            continue;
        // Stops at kMaxPayloadBindings entries, which also bounds the index that start_audio
        // writes into receivePayloads.
        if (received.size() == qx_media_engine::kMaxPayloadBindings) break;
        received.push_back({number, std::string(payload_type_mime(*payload)), payload->clock_rate});
    }
    return received;
}

// Whether the engine, running the audio it was started with, runs the wanted audio already:
// the same endpoint and numbers to send with, and every number the wanted audio reads read
// as it says (a new offer may leave out numbers the running audio still understands; that
// alone is no reason to cut the sound for a restart).
bool runs_already(const CoreCallMediaTarget& running, const CoreCallMediaTarget& wanted) {
    // Compares everything except the received list by copying the running list into a copy of the
    // wanted target. Then every wanted binding must already be in the running list. For example,
    // if the running side receives {0, 8, 101} and the wanted side {0, 101} at the same address,
    // port and send numbers, the result is true and no restart happens; with wanted {0, 9} it is
    // false.
    CoreCallMediaTarget sending = wanted;
    sending.received = running.received;
    if (!(sending == running)) return false;
    return std::all_of(wanted.received.begin(), wanted.received.end(), [&](const auto& payload) {
        return std::find(running.received.begin(), running.received.end(), payload) !=
               running.received.end();
    });
}

bool is_unspecified_address(const std::string& address) {
    // Only these two exact all-zero spellings count; other forms of the same address do not match.
    return address == "0.0.0.0" || address == "::";
}

// Our side's direction as the agreed stream has it. A far end that holds the old way
// (RFC 2543: connection address 0.0.0.0) takes nothing from us either.
qx_media_engine::MediaDirection agreed_direction(const SalStreamDescription& stream,
                                                 const std::string& address) {
    using namespace qx_media_engine;
    // This default only remains if the stream carries a value that none of the cases below handle.
    MediaDirection direction = MediaDirectionSendRecv;
    switch (stream.dir) {
        case SalStreamSendRecv:
            direction = MediaDirectionSendRecv;
            break;
        case SalStreamSendOnly:
            direction = MediaDirectionSendOnly;
            break;
        case SalStreamRecvOnly:
            direction = MediaDirectionRecvOnly;
            break;
        case SalStreamInactive:
            direction = MediaDirectionInactive;
            break;
    }
    if (is_unspecified_address(address)) {
        if (direction == MediaDirectionSendRecv) return MediaDirectionRecvOnly;
        if (direction == MediaDirectionSendOnly) return MediaDirectionInactive;
    }
    return direction;
}

void copy_name(const std::string& name, char (&field)[qx_media_engine::kPayloadNameSize]) {
    // Writes at most the field size minus one characters and adds no terminator of its own.
    name.copy(field, std::min(name.size(), sizeof field - 1));
}

int start_audio(CallCore* core, int localPort, const std::optional<RtpPortPair>& ports,
                const CoreCallMediaTarget& target, int rtcpPort,
                qx_media_engine::MediaDirection direction) {
    // When the application sets start_media_audio, that hook does the whole start and no engine
    // parameters are built. Both paths return the result the caller treats as failure when it is
    // not 0.
    if (core->vtable.start_media_audio)
        return core->vtable.start_media_audio(localPort, target.address.c_str(), target.port,
                                              rtcpPort, target.payload);
    qx_media_engine::AudioStartParams params;
    params.payloadType = target.payload;
    copy_name(target.codec, params.codecName);
    params.clockRate = target.clock_rate;
    params.receivePayloadCount = static_cast<std::int32_t>(target.received.size());
    for (std::size_t i = 0; i < target.received.size(); ++i) {
        qx_media_engine::PayloadBinding& binding = params.receivePayloads[i];
        binding.payloadType = target.received[i].number;
        copy_name(target.received[i].name, binding.name);
        binding.clockRate = target.received[i].clock_rate;
    }
    // The sockets that choose_ports held are handed to the engine, so it runs on exactly the pair
    // that was reserved for this call.
    if (ports && ports->held()) {
        params.localRtpSocket = ports->rtpSocket();
        params.localRtcpSocket = ports->rtcpSocket();
    }
    // A longer address is cut to leave one byte of the field after it.
    const std::size_t length = std::min(target.address.size(), sizeof params.remoteIp - 1);
    target.address.copy(params.remoteIp, length);
    params.remotePort = target.port;
    // The remote RTCP port comes in as a separate argument; the caller passes the agreed RTP port
    // plus one.
    params.localPort = localPort;  // where the SDP offered to receive
    params.direction = direction;
    params.telephoneEventPayloadType = target.telephone_events;
    params.comfortNoisePayloadType = target.comfort_noise;
    return callcore_engine_start_audio(&params);
}

// The running audio held or resumed in place: the channel (and its measurements) stays.
void set_audio_direction(CoreCall* call, qx_media_engine::MediaDirection direction) {
    // Makes no engine call when nothing changes. The stored direction only moves when the engine
    // accepts the change, so after a failure the next identical request tries again.
    if (call->media_direction == direction) return;
    core_message("Media direction changes from %d to %d.", call->media_direction, direction);
    if (callcore_engine_set_audio_direction(direction) == 0) call->media_direction = direction;
}

int stop_audio(CallCore* core) {
    // Mirrors start_audio: an application hook replaces the engine when it is set.
    if (core->vtable.stop_media_audio) return core->vtable.stop_media_audio();
    return callcore_engine_stop_audio();
}

void add_call_log(CallCore* core, CoreCall& call) {
    // The duration counts from the moment of Connected, so a call that never connected logs none.
    // Once the list grows past max_call_logs the oldest entries go; for example, with a maximum of
    // 30, a 31st entry pushes out the first.
    if (call.media_start_time > 0)
        call.log.duration = static_cast<int>(core->now() - call.media_start_time);
    core->call_logs.push_back(call.log);
    while (static_cast<int>(core->call_logs.size()) > core->max_call_logs)
        core->call_logs.pop_front();
}

// The call leaves the core's list of calls (state 12 or 13).
void end_call_in_core(CallCore* core, CoreCall* call) {
    // The current call is cleared first, so nothing treats an ended call as current while the rest
    // of the cleanup runs.
    if (core->current_call == call) {
        core_message("Resetting the current call");
        core->current_call = nullptr;
    }
    const auto it = std::find_if(core->calls.begin(), core->calls.end(),
                                 [call](const auto& c) { return c.get() == call; });
    if (it == core->calls.end()) {
        core_warning("Could not remove the call from the list !!!");
        return;
    }
    // Moving the shared pointer into ended_calls keeps the call alive after it leaves calls, until
    // release_call drops it at Released.
    core->ended_calls.push_back(*it);
    core->calls.erase(it);
    // Its media has stopped (or stops with the engine's own copy of the sockets): the pair
    // is free for the next call.
    call->audio_ports.reset();
    add_call_log(core, *call);
    // Presence goes back to the core's own mode only when the last call leaves.
    if (core->calls.empty() && core->presence.notify_all_friends)
        core->presence.notify_all_friends(core, core->presence_mode);
    // Ended before it was answered (hung up here, not placed): no other status will come.
    core_transfer_failed(call, kTransferEndedStatus);
    // Dropping the referer here ends the hold this call had on the call that asked for the
    // transfer.
    call->referer.reset();
}

void release_call(CallCore* core, CoreCall* call) {
    // Final cleanup at Released. The call leaves both lists and its operations are released; the
    // keep in core_call_set_state holds the object alive while this runs.
    const auto matches = [call](const auto& c) { return c.get() == call; };
    std::erase_if(core->calls, matches);
    if (core->current_call == call) core->current_call = nullptr;
    if (call->op) {
        // The pointer is reset after the release, so the destructor finds nothing to release a
        // second time.
        sal_op_release(call->op.get());
        call->op.reset();
    }
    if (call->ping_op) {
        sal_op_release(call->ping_op.get());
        call->ping_op.reset();
    }
    std::erase_if(core->ended_calls, matches);
}

std::unique_ptr<CoreAddress> address_for_number(CallCore* core, const std::string& number) {
    // A bare number is turned into the default proxy's registered identity, with no display name
    // and the normalized number as its user part; there is no result without such an identity.
    if (core->default_proxy == nullptr || !core->default_proxy->reg_identity) return nullptr;
    auto address = CoreAddress::parse(*core->default_proxy->reg_identity);
    if (!address) return nullptr;
    address->setDisplayName(nullptr);
    // One character over the limit is room enough to see the number would be cut.
    const std::string user =
        core_proxy_config_normalize_number(core->default_proxy, number, kSalDialledNumberMax + 2);
    // A result longer than the maximum means the number would have been cut, so nothing is
    // dialled.
    if (user.size() > kSalDialledNumberMax) {
        core_warning("A number over %zu characters is too long to be dialled.",
                     kSalDialledNumberMax);
        return nullptr;
    }
    address->setUsername(user.c_str());
    return address;
}

std::unique_ptr<CoreAddress> interpret_url(CallCore* core, const std::string& url) {
    // Order of interpretation: an ENUM number is resolved with enum_lookup and its first result is
    // used; text containing sip: is parsed as it stands; text with @ gets sip: put in front;
    // anything else, including an @ form that fails to parse, is dialled as a number through the
    // default proxy.
    if (is_enum_number(url)) {
        core_display_status(core, "Looking for telephone number destination...", 0);
        std::vector<std::string> found;
        const auto domain = enum_domain_for_destination(url);
        if (domain && enum_lookup(*domain, found) > 0 && !found.empty()) {
            if (auto address = CoreAddress::parse(found.front())) return address;
        }
        core_display_status(core, "Could not resolve this number.", 0);
        return nullptr;
    }
    // The check looks for sip: anywhere in the text, not only at its start.
    if (url.find("sip:") != std::string::npos) {
        auto address = CoreAddress::parse(url);
        if (!address) {
            core_display_warning(core,
                                 "Could not parse given sip address. A sip url usually "
                                 "looks like sip:user@domain");
        }
        return address;
    }
    if (url.find('@') != std::string::npos) {
        if (auto address = CoreAddress::parse("sip:" + url)) return address;
    }
    return address_for_number(core, url);
}

std::string user_of(const std::string& address) {
    // Gives the user part, or an empty string when the address does not parse or has no user.
    const auto parsed = CoreAddress::parse(address);
    return parsed ? parsed->username().value_or("") : std::string();
}

// The Contact of an outgoing INVITE.
std::string fixed_contact(CallCore* core, CoreCall* call, CoreProxyConfig* destProxy) {
    // The Contact is chosen in this order: with firewall_policy 1 and a nat_address, the primary
    // contact's user at that address; then the contact already on the call's op; then one learned
    // by the OPTIONS ping; then the destination proxy's registered contact; and last the primary
    // contact moved to the call's local IP and SIP port.
    const std::string primary = callcore_get_primary_contact(core);
    if (core->net_conf.firewall_policy == 1 && core->net_conf.nat_address) {
        return "sip:" + user_of(primary) + "@" + *core->net_conf.nat_address;
    }
    if (!sal_op_get_contact(call->op.get()).empty()) return sal_op_get_contact(call->op.get());
    if (call->ping_op && !sal_op_get_contact(call->ping_op.get()).empty()) {
        const std::string contact = sal_op_get_contact(call->ping_op.get());
        core_message("Contact has been fixed using OPTIONS to %s", contact.c_str());
        return contact;
    }
    const std::string registered = core_proxy_config_get_contact(destProxy);
    if (!registered.empty()) {
        core_message("Contact has been fixed using proxy to %s", registered.c_str());
        return registered;
    }
    auto address = CoreAddress::parse(primary);
    // A primary contact that does not parse is used unchanged.
    if (!address) return primary;
    address->setDomain(call->localip.c_str());
    address->setPort(callcore_get_sip_port(core));
    // A primary contact whose user is "toto" takes the user of the default proxy's registered
    // identity instead.
    if (address->username() == "toto" && core->default_proxy && core->default_proxy->reg_identity) {
        if (auto identity = CoreAddress::parse(*core->default_proxy->reg_identity))
            address->setUsername(identity->username().value_or("").c_str());
    }
    // When the rewritten URI cannot be printed, the primary contact is used.
    const std::string contact = address->asStringUriOnly().value_or(primary);
    core_message("Contact has been fixed using local ip to %s", contact.c_str());
    return contact;
}

}  // namespace

// Media counts as usable only with an agreed audio stream whose port is not zero (a zero port
// refuses the stream, RFC 3264) and at least one codec we may send.
bool core_call_media_usable(const SalMediaDescription& md) {
    const SalStreamDescription* stream = agreed_audio_stream(md);
    return stream != nullptr && stream->port != 0 && used_payload(stream->payloads) != nullptr;
}

bool core_call_media_address_valid(const SalMediaDescription& md) {
    const SalStreamDescription* stream = agreed_audio_stream(md);
    if (stream == nullptr) return true;  // no audio to send anywhere
    // The stream's own address overrides the session-level one; an empty stream address falls back
    // to the session.
    return valid_media_address(stream->addr.empty() ? md.addr : stream->addr);
}

CoreCall::~CoreCall() {
    // Releases whatever operations are still set. release_call resets them after releasing, so the
    // same op is never released twice.
    if (op) sal_op_release(op.get());
    if (ping_op) sal_op_release(ping_op.get());
}

CoreCall* core_call_of(const SalOp* op) {
    if (op == nullptr) return nullptr;
    // Recovers the call from the op's user pointer. A pointer whose magic does not match is
    // refused and gives nullptr.
    auto* call = static_cast<CoreCall*>(sal_op_get_user_pointer(op));
    if (call == nullptr || call->magic != CoreCall::kMagic) return nullptr;
    return call;
}

bool core_call_is_pending(const CoreCall* call) {
    // Relies on the order of the state values: every state from IncomingReceived through
    // OutgoingEarlyMedia counts as pending.
    return call->state >= CoreCallIncomingReceived && call->state <= CoreCallOutgoingEarlyMedia;
}

int callcore_get_calls_nb(const CallCore* core) {
    // A null core counts as having no calls.
    return core ? static_cast<int>(core->calls.size()) : 0;
}

void core_call_make_local_media_description(CallCore* core, CoreCall* call) {
    // A new offer is built each time it is called. A call that already had one keeps its session
    // id and raises the version by one, since each new offer must carry a higher version (RFC
    // 3264). A first offer gets a random id and version in 0 to 4095. Audio is always offered as
    // sendrecv; the hold and resume paths change the direction afterwards.
    auto md = sal_media_description_new();
    if (call->localdesc) {
        md->session_id = call->localdesc->session_id;
        md->session_ver = call->localdesc->session_ver + 1;
    } else {
        md->session_id = static_cast<std::uint32_t>(platform::Random::shared().uniform(0, 4095));
        md->session_ver = static_cast<std::uint32_t>(platform::Random::shared().uniform(0, 4095));
    }
    md->addr = call->localip;
    // The origin's user is our own address: log.from on outgoing calls and log.to on incoming
    // ones.
    md->username = user_of(call->dir == CoreCallOutgoing ? call->log.from : call->log.to);
    md->nstreams = 1;
    SalStreamDescription& audio = md->streams[0];
    audio.addr = call->localip;
    audio.port = call->audio_port;
    // RTP/SAVP is offered only when media_encryption is 1; any other value gives plain RTP/AVP.
    audio.proto = call->params.media_encryption == 1 ? SalProtoRtpSavp : SalProtoRtpAvp;
    audio.type = SalAudio;
    audio.ptime = core->net_conf.download_ptime;
    audio.payloads = local_audio_payloads(core);
    audio.dir = SalStreamSendRecv;
    call->localdesc = std::move(md);
}

std::shared_ptr<CoreCall> core_call_new_outgoing(CallCore* core, const CoreAddress& from,
                                                 const CoreAddress& to,
                                                 const CoreCallParams& params) {
    auto call = new_call_common(core, from, to, CoreCallOutgoing);
    // The op's user pointer is set to the call so core_call_of can find it from the stack's
    // callbacks. The caller adds the call to core->calls.
    call->op = sal_op_new(core->sal.get());
    sal_op_set_user_pointer(call->op.get(), call.get());
    call->params = params;
    // The local IP is chosen for the route toward the destination's domain; it is used both in the
    // offer and in the fallback Contact.
    call->localip = callcore_get_local_ip_for(core, to.domain().value_or(""));
    auto remote = to.clone();
    remote->clean();
    call->remote_address = remote->asStringUriOnly().value_or("");
    core_call_make_local_media_description(core, call.get());
    return call;
}

std::shared_ptr<CoreCall> core_call_new_incoming(CallCore* core, const CoreAddress& from,
                                                 const CoreAddress& to, SalOpPtr op) {
    auto call = new_call_common(core, from, to, CoreCallIncoming);
    // Takes over the stack's op. With ping_with_options set, an OPTIONS ping is sent back toward
    // the caller from our address on a second op that points at the same call.
    call->op = std::move(op);
    sal_op_set_user_pointer(call->op.get(), call.get());
    if (core->sip_conf.ping_with_options) {
        call->ping_op = sal_op_new(core->sal.get());
        sal_op_set_user_pointer(call->ping_op.get(), call.get());
        sal_ping(call->ping_op.get(), to.asStringUriOnly().value_or(""),
                 from.asStringUriOnly().value_or(""));
    }
    auto caller = from.clone();
    caller->clean();
    call->remote_address = caller->asString().value_or("");
    call->localip = callcore_get_local_ip_for(core, from.domain().value_or(""));
    // Incoming calls follow the core's encryption setting; outgoing calls get theirs from the
    // params the caller passes.
    call->params.media_encryption = callcore_get_media_encryption(core);
    core_call_make_local_media_description(core, call.get());
    return call;
}

void core_call_set_state(CoreCall* call, int state, const char* message) {
    if (call == nullptr) return;
    // end_call_in_core and release_call can drop the core's references to the call. This keep
    // holds the object valid until the function returns, so the call must already be owned by a
    // shared_ptr.
    const std::shared_ptr<CoreCall> keep = call->shared_from_this();
    CallCore* core = call->core;
    // The stack's lock for the change, taken second: the caller holds the core lock
    // (every entry into the core does), and the stack never waits for the core.
    std::unique_lock<std::recursive_mutex> stackLock;
    // Without a signalling layer no stack lock is taken, and the change goes ahead under the core
    // lock alone.
    if (core->sal) stackLock = std::unique_lock(core->sal->stack().mutex());
    const int old = call->state;
    core_message("moving from state %s to %s", core_call_state_to_string(old),
                 core_call_state_to_string(state));
    // core_call_state_change decides whether the move is applied. An ignored or spurious move
    // changes nothing and calls no callback.
    switch (core_call_state_change(old, state)) {
        case CoreCallStateChange::Ignored:
            return;
        case CoreCallStateChange::Spurious:
            core_warning("Spurious call state change from %s to %s, ignored.",
                         core_call_state_to_string(old), core_call_state_to_string(state));
            return;
        case CoreCallStateChange::Applied:
            break;
    }
    core_message("Call %p: moving from state %s to %s", static_cast<void*>(call),
                 core_call_state_to_string(old), core_call_state_to_string(state));
    // Refered is announced to the application but never stored, so the call keeps its real state.
    if (state != CoreCallRefered) call->state = state;
    // The call is removed from the core before the callback, so the application already sees it
    // gone from core->calls and its log written.
    if (core_call_state_is_ended(state)) end_call_in_core(core, call);
    if (state == CoreCallConnected) {
        call->log.status = CoreCallSuccess;
        // add_call_log measures the duration from this moment.
        call->media_start_time = core->now();
    }
    if (core->vtable.call_state_changed)
        core->vtable.call_state_changed(core, call, state, message);
    // Release comes last, after the application has heard of Released.
    if (state == CoreCallReleased) release_call(core, call);
}

bool core_call_start_media_streams(CoreCall* call) {
    // Returns false only when the engine refuses to start. Every case where nothing is started on
    // purpose (no result, no audio, a refused stream, no codec, a bad address) returns true so the
    // call goes on. Inactive streams and unspecified addresses only redirect running audio, a
    // target equal to the running one only changes direction, and a different one stops the audio
    // and starts it again.
    if (call == nullptr || !call->resultdesc) return true;
    CallCore* core = call->core;
    const SalMediaDescription& md = *call->resultdesc;
    const SalStreamDescription* stream = agreed_audio_stream(md);
    if (stream == nullptr || stream->port == 0) return true;
    if (stream->dir == SalStreamInactive) {
        // A hold both ways: audio that runs stays, silent and not timed, for the resumption;
        // none is started for it.
        if (call->media_target) set_audio_direction(call, qx_media_engine::MediaDirectionInactive);
        return true;
    }

    // The profile is kept on the call first; the chosen payload points into it, so it stays valid
    // for as long as audio_profile is not changed.
    call->audio_profile = stream->payloads;
    const PayloadType* payload = used_payload(call->audio_profile);
    if (payload == nullptr) {
        core_warning("No audio stream accepted ?");
        return true;
    }
    // This only logs a message and is not treated as an error; the start goes ahead.
    if (core->current_call != nullptr && core->current_call != call)
        core_message("Sound resources are used by another call, not using soundcard.");
    const std::string address = stream->addr.empty() ? md.addr : stream->addr;
    if (!valid_media_address(address)) {
        core_error("Remote media address [%s] is not a numeric address, media not started.",
                   address.c_str());
        return true;
    }
    const qx_media_engine::MediaDirection direction = agreed_direction(*stream, address);
    // agreed_direction has already turned this case into recvonly or inactive, and that is all
    // that gets applied here.
    if (is_unspecified_address(address)) {
        // Nowhere to send to: a running call keeps its endpoint for the resumption.
        if (call->media_target) set_audio_direction(call, direction);
        return true;
    }
    // In order: the remote address, the remote port, the number to send, the telephone-event and
    // CN numbers (-1 when not agreed), the codec name, its clock rate and the receive bindings.
    const CoreCallMediaTarget target{
        address,
        stream->port,
        payload_type_number(*payload),
        companion_payload(call->audio_profile, *payload, "telephone-event"),
        companion_payload(call->audio_profile, *payload, "CN"),
        std::string(payload_type_mime(*payload)),
        payload->clock_rate,
        received_payloads(call->audio_profile)};
    if (call->media_target && runs_already(*call->media_target, target)) {
        set_audio_direction(call, direction);  // already flowing to that endpoint
        return true;
    }
    if (call->media_target) {
        // A later answer moved the media (a 200 after early media): the engine would keep
        // the first channel, so it is stopped and started again with the new one.
        core_message("Media description changed, restarting audio.");
        // The old channel is stopped before the new start, and the target is cleared so a failed
        // start leaves no stale target.
        stop_audio(core);
        call->media_target.reset();
    }
    // The remote RTCP port is taken as the agreed RTP port plus one.
    if (start_audio(core, call->audio_port, call->audio_ports, target, stream->port + 1,
                    direction) != 0) {
        // No target kept: a later answer to the same endpoint tries again.
        core_error("The media engine could not start the call's audio on local port %d.",
                   call->audio_port);
        return false;
    }
    // Target and direction are stored only after a successful start, and they drive the next
    // comparison.
    call->media_target = target;
    call->media_direction = direction;
    return true;
}

bool core_call_start_media_or_abort(CoreCall* call) {
    // On failure the call is aborted and moves to Error; the caller gets false and returns -1.
    if (core_call_start_media_streams(call)) return true;
    callcore_abort_call(call->core, call, "Media could not start");
    return false;
}

void core_call_stop_media_streams(CoreCall* call) {
    // Stops only when media_target shows audio was started here. The profile is cleared as well,
    // so the next start rebuilds it from the agreed description.
    if (call == nullptr || !call->media_target) return;
    CallCore* core = call->core;
    // Core lock held by the caller, stack lock second (see core_call_set_state).
    std::unique_lock<std::recursive_mutex> stackLock;
    if (core->sal) stackLock = std::unique_lock(core->sal->stack().mutex());
    stop_audio(core);
    call->media_target.reset();
    call->audio_profile.clear();
}

int callcore_pause_current_call(CallCore* core) {
    // Having no current call is not an error and returns 0.
    if (core->current_call == nullptr) return 0;
    core_message("Pausing automatically the current call.");
    return callcore_pause_call(core, core->current_call);
}

int callcore_start_invite(CallCore* core, CoreCall* call, CoreProxyConfig* destProxy) {
    // The Contact is set first. Unless sdp_200_ack is set, the local offer goes out with the
    // INVITE and media_pending records that the answer is still owed; with sdp_200_ack set, no
    // description is attached here.
    const std::string contact = fixed_contact(core, call, destProxy);
    sal_op_set_contact(call->op.get(), contact);
    if (!core->sip_conf.sdp_200_ack) {
        call->media_pending = true;
        sal_call_set_local_media_description(call->op.get(), call->localdesc);
    }
    const std::string destination = call->log.to;
    const int result = sal_call(call->op.get(), call->log.from, destination);
    core_display_status(core, "Contacting " + destination, 0);
    // On a failed send the call moves to Error straight away and is handled as any other ended
    // call.
    if (result != 0) {
        core_display_status(core, "Could not call", 0);
        core_call_stop_media_streams(call);
        core_call_set_state(call, CoreCallError, "Call failed");
        return -1;
    }
    core_call_set_state(call, CoreCallOutgoingProgress, "Outgoing call in progress");
    return 0;
}

namespace {

CoreCall* place_call(CallCore* core, const char* url, CoreCall* referer) {
    // Used for both direct and transfer calls. The steps run in order: interpret the destination,
    // check the call limit, pause the current call, choose proxy and identity, create and list the
    // call, then either send the INVITE now or ping first.
    if (core == nullptr || url == nullptr) return nullptr;
    CallCoreLock lock(core->mutex());
    const auto destination = interpret_url(core, url);
    if (!destination) return nullptr;
    // The limit is checked before anything else: pausing the call in progress for a call
    // that is then refused would leave it on hold. A transfer's referer is on its way out.
    const auto others = std::count_if(core->calls.begin(), core->calls.end(),
                                      [referer](const auto& c) { return c.get() != referer; });
    // For example, with max_calls 2 and one call in progress besides the referer, others is 1 and
    // the call goes ahead.
    if (others >= core->max_calls) {
        core_display_warning(core,
                             "Sorry, we have reached the maximum number of simultaneous calls");
        return nullptr;
    }
    callcore_pause_current_call(core);

    // A known proxy for the destination's domain supplies the identity and the route for this call
    // instead of the default proxy.
    CoreProxyConfig* destProxy =
        callcore_lookup_known_proxy(core, destination->domain().value_or(""));
    if (destProxy != nullptr && destProxy != core->default_proxy) {
        core_message("Overriding default proxy setting for this call:");
        core_message("The used identity will be %s",
                     destProxy->reg_identity ? destProxy->reg_identity->c_str() : "");
    }
    std::string fromText;
    // The identity comes from the destination proxy, then the default proxy, then the primary
    // contact.
    if (destProxy && destProxy->reg_identity) {
        fromText = *destProxy->reg_identity;
    } else if (core->default_proxy && core->default_proxy->reg_identity) {
        fromText = *core->default_proxy->reg_identity;
    } else {
        fromText = callcore_get_primary_contact(core);
    }
    const auto from = CoreAddress::parse(fromText);
    // An identity that does not parse ends the attempt before any call is created.
    if (!from) return nullptr;

    CoreCallParams params;
    params.media_encryption = callcore_get_media_encryption(core);
    auto call = core_call_new_outgoing(core, *from, *destination, params);
    if (referer != nullptr) {
        // The new call keeps its referer alive until it ends; end_call_in_core resets this.
        call->referer = referer->shared_from_this();
        if (referer->op) sal_call_set_referer(call->op.get(), referer->op.get());
    }
    if (destProxy && destProxy->reg_route) sal_op_set_route(call->op.get(), *destProxy->reg_route);
    core->calls.push_back(call);
    // The new call becomes the current call straight away, since the previous one was paused
    // above.
    core->current_call = call.get();
    core_call_set_state(call.get(), CoreCallOutgoingInit, "Starting outgoing call");

    // The ping comes first only when no known proxy matched and ping_with_options is set. The
    // INVITE then waits in OutgoingInit, and callcore_check_call_timers sends it once
    // kPingWaitSeconds have passed.
    if (destProxy != nullptr || !core->sip_conf.ping_with_options) {
        callcore_start_invite(core, call.get(), destProxy);
    } else {
        call->ping_op = sal_op_new(core->sal.get());
        sal_op_set_user_pointer(call->ping_op.get(), call.get());
        sal_ping(call->ping_op.get(), call->log.from, call->log.to);
    }
    return call.get();
}

}  // namespace

CoreCall* callcore_invite(CallCore* core, const char* url) {
    return place_call(core, url, nullptr);
}

CoreCall* callcore_invite_refered(CallCore* core, CoreCall* referer) {
    // Dials the address the referer was asked to call, and passes the referer so it is left out of
    // the call limit and tied to the new call.
    return referer != nullptr ? place_call(core, referer->refer_to.c_str(), referer) : nullptr;
}

int callcore_terminate_call(CallCore* core, CoreCall* call) {
    // A null call means the only call in the core; with zero or several calls nothing is ended.
    // The steps then run in order: report the transfer, mark the log, send the BYE, stop the
    // media, show the status and move the call to End.
    if (core == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    if (call == nullptr) {
        if (core->calls.size() != 1) {
            core_warning("No unique call to terminate !");
            return -1;
        }
        call = core->calls.front().get();
    }
    const std::shared_ptr<CoreCall> keep = call->shared_from_this();
    // Before our BYE: the far end hears how its transfer ended while the dialog can carry it.
    core_transfer_stop(core, call);
    // An incoming call that is still ringing is logged as declined, unless the ringing timeout
    // already marked it missed.
    if (call->dir == CoreCallIncoming && core_call_is_pending(call) &&
        call->log.status != CoreCallMissed) {
        call->log.status = CoreCallDeclined;
    }
    if (call->op) sal_call_terminate(call->op.get());
    core_call_stop_media_streams(call);
    core_display_call_status(core, call, kCallEndedText, kCallEndedCode);
    core_call_set_state(call, CoreCallEnd, "Call terminated");
    return 0;
}

int callcore_terminate_all_calls(CallCore* core) {
    if (core == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    // The loop runs over a copy, because ending a call removes it from core->calls.
    const std::vector<std::shared_ptr<CoreCall>> calls = core->calls;
    // A call may already have ended with another (a transfer's new call with its referer).
    for (const auto& call : calls)
        if (!core_call_state_is_ended(call->state)) callcore_terminate_call(core, call.get());
    return 0;
}

bool callcore_call_end_on_the_wire(CallCore* core, const std::string& callId) {
    if (core == nullptr) return false;
    CallCoreLock lock(core->mutex());
    // Without a signalling layer the answer is false.
    return core->sal && sal_call_end_on_the_wire(core->sal.get(), callId);
}

std::string callcore_current_call_id(CallCore* core) {
    if (core == nullptr) return {};
    CallCoreLock lock(core->mutex());
    CoreCall* call = core->current_call;
    // Gives an empty text when there is no current call or it has no op.
    return call != nullptr && call->op ? sal_call_id(call->op.get()) : std::string();
}

int callcore_abort_call(CallCore* core, CoreCall* call, const char* error) {
    // Unlike a normal hang-up, this shows the aborted status before the media stops and moves the
    // call to Error with the given text.
    if (core == nullptr || call == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    const std::shared_ptr<CoreCall> keep = call->shared_from_this();
    if (call->op) sal_call_terminate(call->op.get());
    core_display_call_status(core, call, kCallAbortedText, kCallAbortedCode);
    core_call_stop_media_streams(call);
    core_call_set_state(call, CoreCallError, error);
    return 0;
}

int callcore_accept_call(CallCore* core, CoreCall* call) {
    if (core == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    // As in terminate, a null call means the only one. Any failure here returns -1 without
    // changing the call's state.
    if (call == nullptr) {
        if (core->calls.size() != 1) return -1;
        call = core->calls.front().get();
    }
    if (!call->op) return -1;
    sal_call_set_local_media_description(call->op.get(), call->localdesc);
    if (sal_call_accept(call->op.get()) != 0) return -1;
    core->current_call = call;
    core_display_status(core, "call answered.", 0);
    core_call_set_state(call, CoreCallConnected, "Connected");
    call->resultdesc = sal_call_get_final_media_description(call->op.get());
    // When the stack already has an agreed description with content, media starts at once and
    // StreamsRunning follows. Otherwise media_pending records that the media is still owed.
    if (call->resultdesc && !sal_media_description_empty(*call->resultdesc)) {
        if (!core_call_start_media_or_abort(call)) return -1;
        core_call_set_state(call, CoreCallStreamsRunning, "Connected (streams running)");
    } else {
        call->media_pending = true;
    }
    return 0;
}

int callcore_pause_call(CallCore* core, CoreCall* call) {
    if (core == nullptr || call == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    // Only a running call, or one the far end has paused, can be paused.
    if (call->state != CoreCallStreamsRunning && call->state != CoreCallPausedByRemote) {
        core_warning("Cannot pause this call, it is not active.");
        return -1;
    }
    const char* subject = nullptr;
    // The subject depends on the agreed direction: sendrecv gives "Call on hold", and recvonly
    // (the far end already holding) gives "Call on hold for me too". Any other direction refuses
    // the pause.
    if (call->resultdesc && sal_media_description_has_dir(*call->resultdesc, SalStreamSendRecv)) {
        subject = "Call on hold";
    } else if (call->resultdesc &&
               sal_media_description_has_dir(*call->resultdesc, SalStreamRecvOnly)) {
        subject = "Call on hold for me too";
    } else {
        core_error("No reason to pause this call, it is already paused or inactive.");
        return -1;
    }
    core_call_make_local_media_description(core, call);
    sal_media_description_set_dir(*call->localdesc, SalStreamSendOnly);
    sal_call_set_local_media_description(call->op.get(), call->localdesc);
    if (sal_call_update(call->op.get(), subject) != 0)
        core_display_warning(core, "Could not pause the call");
    // state_before_update lets core_call_update_undone go back to the right state if the far end
    // refuses the offer.
    call->state_before_update = call->state;
    core->current_call = nullptr;
    core_call_set_state(call, CoreCallPausing, "Pausing call");
    core_display_status(core, "Pausing the current call...", 0);
    return 0;
}

int callcore_resume_call(CallCore* core, CoreCall* call) {
    if (core == nullptr || call == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    if (call->state != CoreCallPaused) {
        core_warning("we cannot resume a call that has not been established and paused before");
        return -1;
    }
    // Pauses whichever other call is current, so only the resumed call has the sound.
    if (core->current_call != call) callcore_pause_current_call(core);
    core_message("Resuming call %p", static_cast<void*>(call));
    core_call_make_local_media_description(core, call);
    sal_media_description_set_dir(*call->localdesc, SalStreamSendRecv);
    sal_call_set_local_media_description(call->op.get(), call->localdesc);
    if (sal_call_update(call->op.get(), "Call resuming") != 0) return -1;
    call->state_before_update = call->state;
    core_call_set_state(call, CoreCallResuming, "Resuming");
    core->current_call = call;
    core_display_status(core, "Resuming the call with " + call->remote_address, 0);
    return 0;
}

// Answers the far end's update. The state must be UpdatedByRemote. Params, when given, replace the
// call's own before the answer is built.
int callcore_accept_call_update(CallCore* core, CoreCall* call, const CoreCallParams* params) {
    if (core == nullptr || call == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    if (call->state != CoreCallUpdatedByRemote) {
        core_error("callcore_accept_update(): invalid state %s to call this function.",
                   core_call_state_to_string(call->state));
        return -1;
    }
    if (params) call->params = *params;
    core_call_make_local_media_description(core, call);
    sal_call_set_local_media_description(call->op.get(), call->localdesc);
    sal_call_accept(call->op.get());
    call->resultdesc = sal_call_get_final_media_description(call->op.get());
    // A failed media start aborts the call and returns -1. An empty agreed description skips the
    // start, and the call still moves to StreamsRunning.
    if (call->resultdesc && !sal_media_description_empty(*call->resultdesc) &&
        !core_call_start_media_or_abort(call))
        return -1;
    core_call_set_state(call, CoreCallStreamsRunning, "Connected (streams running)");
    return 0;
}

void core_call_tell_connected(CoreCall* call) {
    core_display_call_status(call->core, call, "Connected. By " + call->remote_address + ".",
                             kConnectedCode);
}

bool core_call_update_undone(CallCore* core, CoreCall* call) {
    // Puts a call back the way it was when the far end refuses its pause or resume; any other
    // state returns false. For example, a refused resume goes back to Paused with a sendonly offer
    // and stops being current. A refused pause goes back to StreamsRunning or PausedByRemote, as
    // state_before_update says, and becomes current again if no other call is.
    if (call->state != CoreCallPausing && call->state != CoreCallResuming) return false;
    const bool resuming = call->state == CoreCallResuming;
    // A fresh version: the refused offer's number is spent (RFC 3264 8).
    core_call_make_local_media_description(core, call);
    sal_media_description_set_dir(*call->localdesc,
                                  resuming ? SalStreamSendOnly : SalStreamSendRecv);
    if (call->op) sal_call_set_local_media_description(call->op.get(), call->localdesc);
    if (resuming) {
        if (core->current_call == call) core->current_call = nullptr;
        core_call_set_state(call, CoreCallPaused, "Call paused");
        return true;
    }
    if (core->current_call == nullptr) core->current_call = call;
    if (call->state_before_update == CoreCallPausedByRemote) {
        core_call_set_state(call, CoreCallPausedByRemote, "Call paused by remote");
    } else {
        core_call_set_state(call, CoreCallStreamsRunning, "Connected (streams running)");
    }
    return true;
}

void callcore_check_call_timers(CallCore* core, std::int64_t now) {
    // The loop runs over a copy, because both sending the INVITE and ending a call can change
    // core->calls. For example, with inc_timeout 30 and a call received at t=100, it still rings
    // at t=130 (elapsed 30 is not over 30), and at t=131 it is marked missed and ended.
    const std::vector<std::shared_ptr<CoreCall>> calls = core->calls;
    for (const auto& call : calls) {
        const std::int64_t elapsed = now - call->start_time;
        // For example, a call started at t=100 still waiting for its ping gets its INVITE at
        // t=102.
        if (call->state == CoreCallOutgoingInit && elapsed >= kPingWaitSeconds) {
            // The OPTIONS ping went unanswered: the INVITE goes out anyway.
            callcore_start_invite(core, call.get(), nullptr);
        } else if (call->state == CoreCallIncomingReceived ||
                   call->state == CoreCallIncomingEarlyMedia) {
            core_message("incoming call ringing for %i seconds", static_cast<int>(elapsed));
            if (elapsed > core->sip_conf.inc_timeout) {
                call->log.status = CoreCallMissed;
                callcore_terminate_call(core, call.get());
            }
        }
    }
}

std::optional<std::int64_t> callcore_next_call_timer(const CallCore* core) {
    // Gives the earliest deadline the checks above act on: start plus 2 for a call waiting on its
    // ping, and start plus inc_timeout plus 1 for a ringing call, because the check needs elapsed
    // to be strictly over the timeout. It is empty when no call is waiting.
    std::optional<std::int64_t> next;
    const auto earliest = [&next](std::int64_t due) {
        if (!next || due < *next) next = due;
    };
    for (const auto& call : core->calls) {
        if (call->state == CoreCallOutgoingInit) {
            earliest(call->start_time + kPingWaitSeconds);
        } else if (call->state == CoreCallIncomingReceived ||
                   call->state == CoreCallIncomingEarlyMedia) {
            earliest(call->start_time + core->sip_conf.inc_timeout + 1);
        }
    }
    return next;
}
