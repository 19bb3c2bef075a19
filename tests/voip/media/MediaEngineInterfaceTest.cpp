#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "voip/media/MediaEngineInterface.h"

namespace qx_media_engine {
namespace {

// The call core and the engine are built apart and meet through this class's virtual table,
// so its slot order is part of the contract. On the Itanium C++ ABI a pointer to a virtual
// member holds 1 + the slot's byte offset in the table.
template <typename Member>
std::ptrdiff_t slotOf(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(void*));
    std::uintptr_t raw = 0;
    std::memcpy(&raw, &member, sizeof raw);
    EXPECT_EQ(raw % sizeof(void*), 1u) << "not a virtual member";
    return static_cast<std::ptrdiff_t>((raw - 1) / sizeof(void*));
}

TEST(MediaEngineInterfaceTest, OperationsSitInTheirSlots) {
    using I = MediaEngineInterface;
    EXPECT_EQ(slotOf(&I::Init), 0);
    EXPECT_EQ(slotOf(&I::Terminate), 1);
    EXPECT_EQ(slotOf(&I::RegisterEventCallback), 2);
    EXPECT_EQ(slotOf(&I::StartAudio), 3);
    EXPECT_EQ(slotOf(&I::StopAudio), 4);
    EXPECT_EQ(slotOf(&I::StartVideo), 5);
    EXPECT_EQ(slotOf(&I::StopVideo), 6);
    EXPECT_EQ(slotOf(&I::IsAudioRunning), 7);
    EXPECT_EQ(slotOf(&I::SendDtmf), 8);
    EXPECT_EQ(slotOf(&I::SetMute), 9);
    EXPECT_EQ(slotOf(&I::SetHandsfree), 10);
    EXPECT_EQ(slotOf(&I::SetTraceFilter), 11);
    EXPECT_EQ(slotOf(&I::GetVersion), 12);
    EXPECT_EQ(slotOf(&I::GetState), 13);
    EXPECT_EQ(slotOf(&I::SetState), 14);
    EXPECT_EQ(slotOf(&I::IsCodecSupported), 15);
    EXPECT_EQ(slotOf(&I::GetPayloadTypes), 16);
    EXPECT_EQ(slotOf(&I::SetTraceFile), 17);
    EXPECT_EQ(slotOf(&I::GetConfig), 18);
    EXPECT_EQ(slotOf(&I::SetConfig), 19);
    EXPECT_EQ(slotOf(&I::SetAudioDevices), 20);
    EXPECT_EQ(slotOf(&I::SetSpeakerVolume), 21);
    EXPECT_EQ(slotOf(&I::SetMicVolume), 22);
    EXPECT_EQ(slotOf(&I::Reserved), 23);
    // The two destructors, declared last, take slots 24 and 25.
}

TEST(MediaEngineInterfaceTest, SharedRecordsKeepTheirLayout) {
    EXPECT_EQ(sizeof(VQEConfig), 5u);
    EXPECT_EQ(offsetof(AudioStartParams, payloadType), 0u);
    EXPECT_EQ(offsetof(AudioStartParams, remoteIp), 4u);
    EXPECT_EQ(offsetof(AudioStartParams, remotePort), 36u);
    EXPECT_EQ(offsetof(AudioStartParams, localPort), 40u);
    EXPECT_EQ(kMediaEngineVersionSize, 9u);
    EXPECT_STREQ(kMediaEngineVersion, "k_v2.0.0");
}

}  // namespace
}  // namespace qx_media_engine
