#pragma once
// The `metadata` file of a sigrok session, read without the zip around it so that it can be tested
// and used on every platform.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SigrokMetadata {
    struct Probe {
        unsigned bit = 0; // probeN is bit N-1 of a sample
        std::string name;
    };
    std::string captureFile; // "logic-1": the samples are logic-1-1, logic-1-2, ... or logic-1
    std::uint64_t sampleRateHz = 0;
    unsigned unitSize = 0;     // bytes a sample takes
    std::vector<Probe> probes; // in bit order; probes switched off when captured are missing
};

// The first device's section. False with the reason in error when a needed key is missing or wrong.
bool ParseSigrokMetadata(std::string_view text, SigrokMetadata& metadata, std::string& error);
