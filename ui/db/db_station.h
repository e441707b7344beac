#pragma once

// Station entries of the frequency lists: when a station transmits, and its display line.

#include <string>

class CDbFreqList;

class CDbStation {
public:
    virtual ~CDbStation() = default;

    // One line of the list panel. `list` is the list that holds the station.
    virtual std::string GetText(const CDbFreqList& list) const = 0;

    // On air at UTC time hhmm (hours x 100 + minutes) on weekday digit '1' (Sunday) to '7'
    // (Saturday). A transmission whose end is before its start crosses midnight. The days
    // field is scanned up to its first blank (or end): the station is on air on the days
    // found there, or on every day when all seven characters are filled.
    bool IsOnAir(int hhmm, char weekday) const;

    CDbStation* next = nullptr;  // next station of the same frequency, owned by the list
    int start = 0;               // HHMM
    int end = 0;                 // HHMM
    char days[8] = "1234567";    // 7 characters and a terminator
};

class CDbHFCCStation : public CDbStation {
public:
    std::string GetText(const CDbFreqList& list) const override;

    int site = -1;         // index in the list's site keys, -1 unknown
    int broadcaster = -1;  // index in the list's broadcaster keys, -1 unknown
    int powerKw = 0;
    int azimuth = 0;   // degrees as written in the file
    std::string text;  // 10 characters of the file, kept with the entry
};

class CDbSkedStation : public CDbStation {
public:
    std::string GetText(const CDbFreqList& list) const override;

    std::string country;   // up to 3 characters
    std::string name;      // up to 24 characters
    std::string language;  // up to 3 characters
    std::string target;    // up to 4 characters
    std::string remark;    // up to 7 characters
};
