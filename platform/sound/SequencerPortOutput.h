// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Platform-internal: one ALSA sequencer output port, reached through RtMidi (opened, with ALSA,
// when the ports are first listed).

#include "platform/sound/MidiOutDevice.h"

#include <memory>
#include <string>
#include <vector>

class SequencerPortOutput : public MidiOutDevice {
public:
    // One client of the sequencer's, through RtMidi.
    class Client;

    explicit SequencerPortOutput(std::string portName);
    ~SequencerPortOutput() override;

    // Main thread. The names of the sequencer's output ports, pass-through ports (which make no
    // sound) last; none where the machine has no sequencer.
    static std::vector<std::string> PortNames();

    std::string Name() const override { return m_portName; }
    bool Open() override;
    void Send(DWORD message) override;
    void Close() override;

private:
    const std::string m_portName;
    std::unique_ptr<Client> m_out;
};
