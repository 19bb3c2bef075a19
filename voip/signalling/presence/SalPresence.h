#pragma once
// Presence over the signalling layer: SUBSCRIBE and NOTIFY with event "presence" in both
// directions and PUBLISH of our own status, with presence documents in the style our peers
// use. The call core's friend records drive these; the stack's subscription events come
// back through sal_presence_process_event, which the context calls for every subscription
// event once sal_presence_install has set it up.
//
// Every function runs on the call core's thread; stack calls hold the stack lock, which is
// released before any callback.
#include <string>

#include "voip/signalling/sal/Sal.h"

// Expiry of an outgoing presence subscription and of a PUBLISH, seconds.
constexpr int kPresenceSubscribeExpires = 600;
constexpr const char* kPresencePublishExpires = "300";

// Initial SUBSCRIBE from `from` to `to` (route and contact of the operation when set); the
// operation joins the outgoing subscriptions. 0 or -1.
int sal_subscribe_presence(SalOp* op, const std::string& from, const std::string& to);
// SUBSCRIBE with Expires 0 in the subscription's dialog. -1 without a dialog.
int sal_unsubscribe(SalOp* op);
// 202 to the SUBSCRIBE (the operation's contact as Contact when set). 0 or -1.
int sal_subscribe_accept(SalOp* op);
// 401 to the SUBSCRIBE. 0 or -1.
int sal_subscribe_decline(SalOp* op);
// NOTIFY with state active and the document of `status` in the incoming subscription. -1
// when the subscription was closed or the NOTIFY could not be made. The note is not sent.
int sal_notify_presence(SalOp* op, int status, const std::string& note);
// NOTIFY with state terminated and the offline document. 0 or -1.
int sal_notify_close(SalOp* op);
// PUBLISH of the document of `status` with `from` as its contact. 0 or -1.
int sal_publish(SalOp* op, const std::string& from, const std::string& to, int status);

// The handler of every subscription event (35, 38, 40 to 43, 45, 46).
void sal_presence_process_event(Sal& sal, const ua::Event& event);
// Makes the context hand its subscription events to sal_presence_process_event.
void sal_presence_install(Sal* sal);
