// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A list of CPUs as the command line names them ("0", "0-1", "0,2-3") and the confinement of
// the whole process to them.

#include <string>
#include <vector>

// Any thread. The CPUs that text names, ascending and without repeats; false with the reason
// in error for a list that is empty, malformed, reversed or names a CPU the system cannot have.
bool ParseCpuList(const std::string& text, std::vector<int>& cpus, std::string& error);

// Any thread. false, with the reason in error, when none of cpus is one the process may use
// (ConfineProcessToCpus would refuse them).
bool CpusAvailable(const std::vector<int>& cpus, std::string& error);

// Main thread. Confines every thread of the process, and so every thread they start later, to
// cpus; false with the reason in error when none of them is one the process may use.
bool ConfineProcessToCpus(const std::vector<int>& cpus, std::string& error);
