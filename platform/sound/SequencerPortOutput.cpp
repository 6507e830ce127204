// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/SequencerPortOutput.h"

#include "platform/base/ProgramInfo.h"

#include "platform/sound/SoundLibraries.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cctype>

namespace {

// Lists the sequencer's output ports and sends short MIDI messages to the one whose name matches
// the stored name. Each listing and each new opening makes its own client, after a trial opening
// through ALSA has succeeded. Open keeps its client only once the port is open, and Send does
// nothing without one.
void IgnoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// RtMidi's constructor writes its failure to stderr before it throws; asking ALSA first keeps a
// machine without a sequencer quiet.
bool SequencerExists() {
    // Comes before the first ALSA call, or a failed open would still print ALSA's own message.
    QuietSoundLibraries();
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return false;
    snd_seq_close(seq);
    return true;
}

std::unique_ptr<RtMidiOut> NewClient() {
    if (!SequencerExists())
        return nullptr;
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, GetProgramInfo().name.str());
        out->setErrorCallback(IgnoreRtMidiError, nullptr);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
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
    const unsigned count = out->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = out->getPortName(i);
        // A port that went away after the count was taken has an empty name.
        if (!name.empty())
            names.push_back(std::move(name));
    }
    // Stable, so that within each group the ports stay in the sequencer's order.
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
    const unsigned count = out->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (out->getPortName(i) != m_portName)
            continue;
        try {
            out->openPort(i, GetProgramInfo().name.str());
        } catch (const RtMidiError&) {
            return false;
        }
        // With an error callback set, RtMidi calls it instead of throwing, so openPort can return
        // normally without an open port.
        if (!out->isPortOpen())
            return false;
        m_out = std::move(out);
        return true;
    }
    return false;
}

void SequencerPortOutput::Send(DWORD message) {
    if (!m_out)
        return;
    // The status is the lowest byte: 0x007F3C90 becomes 90 3C 7F.
    const unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                                    static_cast<unsigned char>((message >> 8) & 0xFF),
                                    static_cast<unsigned char>((message >> 16) & 0xFF)};
    try {
        m_out->sendMessage(bytes, MessageLength(bytes[0]));
    } catch (const RtMidiError&) {
        // A failed send is ignored, like every send.
    }
}

void SequencerPortOutput::Close() {
    if (m_out)
        m_out->closePort();
    // Dropping the client lets a later Open look the port up afresh.
    m_out.reset();
}
