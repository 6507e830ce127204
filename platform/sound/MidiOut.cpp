// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/sound/MidiOut.h"

#include "platform/base/ProgramInfo.h"

#include "platform/sound/FluidSynthOutput.h"
#include "platform/sound/SequencerPortOutput.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

// Keeps one process-wide listing of devices and serves the MIDI output functions from it. Counting
// the devices rebuilds the listing, with the chosen device moved to the front; opening takes an
// entry by its index, and builds the listing only if none is kept. The handle that opening returns
// leads straight to its device, so sending and closing take no lock.
class MidiOutHandle {
public:
    explicit MidiOutHandle(std::shared_ptr<MidiOutDevice> device) : m_device(std::move(device)) {}
    MidiOutDevice& Device() const { return *m_device; }

private:
    // Shared with the listing: a later listing may drop the device while it is open, and this
    // share keeps it alive until midiOutClose.
    const std::shared_ptr<MidiOutDevice> m_device;
};

namespace {

using DeviceList = std::vector<std::shared_ptr<MidiOutDevice>>;

struct Listing {
    std::mutex mutex;
    std::optional<DeviceList> testDevices; // guarded by mutex
    std::optional<DeviceList> devices;     // guarded by mutex: the last listing
    bool chosen = false;                   // guarded by mutex: the choice picked device 0
    bool silence = false;                  // guarded by mutex: the choice was "none"
    std::string soundFont = FluidSynthOutput::SystemSoundFont(); // guarded by mutex
    bool soundFontMissing = false;     // guarded by mutex: the last listing found no SoundFont
    bool toldSoundFontMissing = false; // guarded by mutex
};

Listing& TheListing() {
    static Listing listing;
    return listing;
}

// Needs the listing's mutex.
DeviceList MachineDevices(Listing& listing) {
    DeviceList devices;
    listing.soundFontMissing = !FluidSynthOutput::Available(listing.soundFont);
    if (!listing.soundFontMissing)
        devices.push_back(std::make_shared<FluidSynthOutput>(
            FluidSynthOutput::Sound::ThroughAudioDriver, listing.soundFont));
    for (std::string& name : SequencerPortOutput::PortNames())
        devices.push_back(std::make_shared<SequencerPortOutput>(std::move(name)));
    return devices;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The device that the choice names: an index, else the first whose name contains it.
std::shared_ptr<MidiOutDevice> Chosen(const DeviceList& devices, const std::string& choice) {
    std::size_t index = 0;
    const char* end = choice.data() + choice.size();
    // Only a choice that is a number to its last character is an index: "1" picks the second
    // device, while "1x" stops short of the end and is looked for in the names. An index past the
    // list picks nothing, without a search by name.
    if (auto [ptr, ec] = std::from_chars(choice.data(), end, index);
        ec == std::errc() && ptr == end)
        return index < devices.size() ? devices[index] : nullptr;
    const std::string wanted = Lower(choice);
    for (const auto& device : devices) {
        if (Lower(device->Name()).find(wanted) != std::string::npos)
            return device;
    }
    return nullptr;
}

// Lists the outputs under the choice of the program's variable. Needs the listing's mutex.
void List(Listing& listing) {
    listing.chosen = false;
    const CString& variable = GetProgramInfo().midiDeviceVariable;
    const char* setting = variable.IsEmpty() ? nullptr : std::getenv(variable.c_str());
    const std::string choice = setting ? setting : "";
    listing.silence = choice == "none";
    if (listing.silence) {
        listing.devices.emplace();
        return;
    }
    DeviceList devices = listing.testDevices ? *listing.testDevices : MachineDevices(listing);
    if (!choice.empty()) {
        auto device = Chosen(devices, choice);
        if (!device) {
            devices.clear();
        } else {
            devices.erase(std::find(devices.begin(), devices.end(), device));
            devices.insert(devices.begin(), device);
            listing.chosen = true;
        }
    }
    listing.devices = std::move(devices);
    // Without its SoundFont there is no built-in synthesizer, and device 0 is the next output:
    // said once, with what brings it, unless another output was chosen.
    if (listing.soundFontMissing && !listing.chosen && !listing.toldSoundFontMissing) {
        listing.toldSoundFontMissing = true;
        std::fprintf(stderr,
                     "%s: no built-in synthesizer: its SoundFont %s is missing (Debian package "
                     "%s)\n",
                     GetProgramInfo().command.c_str(), listing.soundFont.c_str(),
                     FluidSynthOutput::SystemSoundFontPackage());
    }
}

} // namespace

bool MidiOutSilenceChosen() {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    return listing.silence;
}

UINT midiOutGetNumDevs() {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    List(listing);
    return UINT(listing.devices->size());
}

MMRESULT midiOutOpen(HMIDIOUT* midiOut, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD flags) {
    if (!midiOut)
        return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    if (!listing.devices)
        List(listing);
    const DeviceList& devices = *listing.devices;
    if (deviceId >= devices.size())
        return MMSYSERR_BADDEVICEID;
    // Device 0 is the first output that opens, unless it was chosen by name or number.
    const std::size_t last = deviceId == 0 && !listing.chosen ? devices.size() - 1 : deviceId;
    // Of three devices with none chosen, id 0 tries 0, 1 and 2, and id 1 tries only itself. The
    // size check above has already turned away an empty list, so size() - 1 cannot wrap.
    for (std::size_t i = deviceId; i <= last; ++i) {
        if (devices[i]->Open()) {
            *midiOut = new MidiOutHandle(devices[i]);
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_ERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT midiOut, DWORD message) {
    if (!midiOut)
        return MMSYSERR_INVALHANDLE;
    midiOut->Device().Send(message);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT midiOut) {
    if (!midiOut)
        return MMSYSERR_INVALHANDLE;
    // Closed before the handle goes, whose share may be the last one that keeps the device alive.
    midiOut->Device().Close();
    delete midiOut;
    return MMSYSERR_NOERROR;
}

void SetMidiOutDevicesForTesting(std::vector<std::shared_ptr<MidiOutDevice>> devices) {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    listing.testDevices = std::move(devices);
    // Without this, midiOutOpen would go on using the devices listed before.
    listing.devices.reset();
}

void ResetMidiOutDevicesForTesting() {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    listing.testDevices.reset();
    listing.devices.reset();
    listing.soundFont = FluidSynthOutput::SystemSoundFont();
    listing.toldSoundFontMissing = false;
}

void SetSoundFontForTesting(std::string path) {
    Listing& listing = TheListing();
    std::lock_guard lock(listing.mutex);
    listing.soundFont = std::move(path);
    listing.devices.reset();
}
