// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/SequencerPortOutput.h"

#include "platform/base/ProgramInfo.h"

#include "platform/sound/SoundLibraries.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cctype>
#include <unistd.h>

namespace {

// Lists the sequencer's output ports and sends short MIDI messages to the one whose name matches
// the stored name. Each listing and each new opening makes its own client, after a trial opening
// through ALSA has succeeded. Open keeps its client only once the port is open, and Send does
// nothing without one.
void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// RtMidi's constructor writes its failure to stderr before it throws; asking ALSA first keeps a
// machine without a sequencer quiet.
bool SequencerExists() {
    // ALSA's sequencer is its device file, or the file that loads its kernel module; without
    // either (a container, a machine without sound) there is none, and ALSA is not opened.
    if (access("/dev/snd/seq", F_OK) != 0 && access("/dev/aloadSEQ", F_OK) != 0)
        return false;
    const SoundLibraries::Alsa* alsa = SoundLibraries::LoadAlsa();
    snd_seq_t* seq = nullptr;
    if (!alsa || alsa->snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return false;
    alsa->snd_seq_close(seq);
    return true;
}

} // namespace

// The RtMidi client, made and freed by the library's C functions; the C++ object they wrap is
// used through its header's inline methods.
class SequencerPortOutput::Client {
public:
    Client(const SoundLibraries::RtMidi& library, RtMidiOutPtr wrapper)
        : m_library(library), m_wrapper(wrapper) {}
    ~Client() { m_library.rtmidi_out_free(m_wrapper); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    RtMidiOut& Out() const { return *static_cast<RtMidiOut*>(m_wrapper->ptr); }

private:
    const SoundLibraries::RtMidi& m_library;
    const RtMidiOutPtr m_wrapper;
};

namespace {

std::unique_ptr<SequencerPortOutput::Client> NewClient() {
    if (!SequencerExists())
        return nullptr;
    const SoundLibraries::RtMidi* library = SoundLibraries::LoadRtMidi();
    if (!library)
        return nullptr;
    RtMidiOutPtr wrapper =
        library->rtmidi_out_create(RTMIDI_API_LINUX_ALSA, GetProgramInfo().name.c_str());
    if (!wrapper)
        return nullptr;
    auto client = std::make_unique<SequencerPortOutput::Client>(*library, wrapper);
    if (!wrapper->ok || !wrapper->ptr)
        return nullptr;
    // Through the object's table of virtual functions, which the library holds: the inline
    // method would call a function of the library's by name. The member pointer is one the
    // compiler cannot see through, so that it calls no copy of its own.
    void (::RtMidi::*volatile setErrorCallback)(RtMidiErrorCallback, void*) =
        &::RtMidi::setErrorCallback;
    (client->Out().*setErrorCallback)(IgnoreRtMidiError, nullptr);
    return client;
}

bool IsPassThrough(const std::string& name) {
    std::string lower = name;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold in a non-ASCII name.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("midi through") != std::string::npos;
}

// Bytes of a short message with this status byte.
std::size_t MessageLength(unsigned status) {
    // Channel messages ignore the low four bits, the channel: 0x93 gives 3 and 0xC5 gives 2.
    // System messages need the whole status byte: 0xF2 gives 3, 0xF8 gives 1.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default:
        return 3;
    }
}

} // namespace

SequencerPortOutput::SequencerPortOutput(std::string portName) : m_portName(std::move(portName)) {}

SequencerPortOutput::~SequencerPortOutput() = default;

std::vector<std::string> SequencerPortOutput::PortNames() {
    std::vector<std::string> names;
    auto out = NewClient();
    if (!out)
        return names;
    const unsigned count = out->Out().getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = out->Out().getPortName(i);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return !IsPassThrough(name); });
    return names;
}

bool SequencerPortOutput::Open() {
    if (m_out)
        return true;
    auto out = NewClient();
    if (!out)
        return false;
    // Port numbers shift as clients come and go: find the port by its name again.
    const unsigned count = out->Out().getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (out->Out().getPortName(i) != m_portName)
            continue;
        try {
            out->Out().openPort(i, GetProgramInfo().name.str());
        } catch (const RtMidiError&) {
            return false;
        }
        if (!out->Out().isPortOpen())
            return false;
        m_out = std::move(out);
        return true;
    }
    return false;
}

void SequencerPortOutput::Send(DWORD message) {
    if (!m_out)
        return;
    const unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                                    static_cast<unsigned char>((message >> 8) & 0xFF),
                                    static_cast<unsigned char>((message >> 16) & 0xFF)};
    try {
        m_out->Out().sendMessage(bytes, MessageLength(bytes[0]));
    } catch (const RtMidiError&) {
        // A failed send is ignored, like every send.
    }
}

void SequencerPortOutput::Close() {
    if (m_out)
        m_out->Out().closePort();
    m_out.reset();
}
