#pragma once
// The application's hand-off to the messaging app as the earn-credit screens share through it:
// a text to the timeline, and the application's own web-page message to a chat.
#include <string>

class MessagingAppSharing {
public:
    virtual ~MessagingAppSharing() = default;
    virtual void sendTextContent(const std::string& text) = 0;
    virtual void sendNewsContent() = 0;
};
