#pragma once
// A transfer the far end of a call asks for with a REFER (RFC 3515): the new call is placed
// once the call that was asked is paused, and that call's far end hears how the new call
// goes by NOTIFYs in its dialog, up to the final one that ends the REFER's implicit
// subscription, so it never waits for an outcome that does not come.
class CallCore;
class CoreCall;

// The REFER of the referer's far end was accepted: it hears that the new call is tried.
void core_transfer_accepted(CoreCall* referer);
// The referer is paused: the new call goes to its refer-to address. A new call that cannot
// be placed is told as failed, and the referer, paused for it, is resumed.
void core_transfer_start(CallCore* core, CoreCall* referer);
// The call placed for the referer's transfer did not go on: the referer, held for it, comes
// back: resumed when it was paused, its media started again when its far end refused the
// pause (for that far end the call never stopped).
void core_transfer_take_back(CallCore* core, CoreCall* referer);
// The user ends the referer: a transfer it asked for whose outcome its far end has not heard
// yet ends first, while the referer's dialog can still carry the final NOTIFY. A new call not
// answered yet is hung up (its end tells "487"); one not placed yet, waiting for the
// referer's pause, is told "487" at once.
void core_transfer_stop(CallCore* core, CoreCall* referer);
// The call placed for a transfer was answered: its referer's far end hears "200 Ok".
void core_transfer_connected(CoreCall* call);
// The call placed for a transfer failed with that final status (or ended before it was
// answered): its referer's far end hears it, once.
void core_transfer_failed(CoreCall* call, int status);
// A transfer the referer's far end asked for is under way: the referer waits for its pause,
// or the call placed for it has not been answered yet. A further REFER in that call is
// refused meanwhile, so that the first transfer goes on untouched.
bool core_transfer_under_way(const CallCore* core, const CoreCall* referer);
