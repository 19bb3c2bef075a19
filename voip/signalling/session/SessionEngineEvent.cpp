/*
 * Turns one media-engine event into an action, filling only the fields its type needs, so the
 * caller acts on whichever are present.
 */
#include "voip/signalling/session/SessionEngineEvent.h"

#include "voip/media/EModelStatistics.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/signalling/session/SessionQualityReport.h"

namespace {

// Null data gives an empty text rather than being read; otherwise the bytes up to the first NUL
// are copied.
std::string data_text(const void* data) {
    return data ? std::string(static_cast<const char*>(data)) : std::string();
}

}  // namespace

SessionEngineAction session_map_engine_event(int type, int code, const void* data,
                                             bool incomingCall) {
    using namespace qx_media_engine;
    SessionEngineAction action;
    switch (type) {
        case MediaEventRtpTimeout:
            // The engine's code is dropped: the end always carries SessionEndedRtpTimeout, which
            // the event thread answers by ending the call.
            action.post =
                SessionEvent{SessionEventCallEnded, SessionEndedRtpTimeout, data_text(data)};
            break;
        case MediaEventSinglePass:
            action.reportLog = data_text(data);
            action.post = SessionEvent{SessionEventSinglePass, code, data_text(data)};
            break;
        case MediaEventLossLevel:
            action.reportLog = data_text(data);
            action.post = SessionEvent{SessionEventLossLevel, code, data_text(data)};
            break;
        case MediaEventRtpReceived:
            // A fixed code of 180 is posted here in place of the engine's code.
            action.post = SessionEvent{SessionEventMediaReceived, 180, data_text(data)};
            break;
        case MediaEventNotice:
            action.post = SessionEvent{SessionEventEngineNotice, code, data_text(data)};
            break;
        case MediaEventQualityStats:
            // Here data is read as the statistics block, not as text.
            action.emodelReport =
                session_quality_report(static_cast<const EModelStatistics*>(data), incomingCall);
            break;
        default:
            // Any other type posts nothing and is only logged; data "x" gives the line "voe event
            // [x]!".
            action.messageLog = "voe event [" + data_text(data) + "]!\n";
            break;
    }
    return action;
}
