#pragma once
// Offer/answer over media descriptions: which codecs, directions and keys two sides agree
// on, for the answer this side gives and for the answer it receives.
#include <array>
#include <cstdint>

#include "voip/signalling/sal/SalMediaDescription.h"

// The codecs of remote that local also has (same mime type without regard to case, with
// "G729A" taken as "G729", and same clock rate), in remote order under remote's numbers,
// carrying the local type's name and the remote format parameters as send parameters.
// With oneMatchingCodec only the first match other than telephone events is kept. When
// reading an answer, a codec answered under another number is also kept under the local
// number for receiving, and every local codec not in the result is added for receiving.
SalPayloadList oa_match_payloads(const SalPayloadList& local, const SalPayloadList& remote,
                                 bool readingResponse, bool oneMatchingCodec);

// The first remote suite (in remote order) that local also has. When answering an offer
// (useLocalKey) the result carries the local key and the remote tag, when reading an
// answer the remote key and the local tag. resultLocalTag gets the local entry's tag.
// 1 when a suite matched, 0 when none did.
int oa_match_crypto(const std::array<SalSrtpCryptoAttribute, kSalMaxCrypto>& local,
                    const std::array<SalSrtpCryptoAttribute, kSalMaxCrypto>& remote,
                    SalSrtpCryptoAttribute& result, std::uint32_t& resultLocalTag,
                    bool useLocalKey);

// The result of this side's offer and the remote answer. Returns 0.
int oa_negotiate_outgoing(const SalMediaDescription& localOffer,
                          const SalMediaDescription& remoteAnswer, SalMediaDescription& result);

// The answer this side gives to a remote offer with its local capabilities. Returns 0.
int oa_negotiate_incoming(const SalMediaDescription& localCapabilities,
                          const SalMediaDescription& remoteOffer, SalMediaDescription& result,
                          bool oneMatchingCodec);

// Direction of a stream after negotiation.
SalStreamDir oa_outgoing_direction(SalStreamDir local, SalStreamDir answered);
SalStreamDir oa_incoming_direction(SalStreamDir local, SalStreamDir offered);

// Whether a remote offer's audio would be refused whole: it offers audio (a stream with a
// port) and none of its audio streams has a codec local also has.
bool oa_audio_refused(const SalMediaDescription& localCapabilities,
                      const SalMediaDescription& remoteOffer);
