// The run's user interface for a program instead of a person: when a descriptor is given, the
// progress window, the message boxes and the preview's question are written to it as JSON
// lines (UTF-8), and the preview's answer is read as a line from standard input. The desk
// starts a run so; a terminal, when there is one, is still written as before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kpl52::terminal {

// Opens the channel on descriptor `fd`; false when it is not open for writing.
bool open_event_channel(int fd);
bool event_channel_open();

// {"event":"progress","thermometer":..,"in_hand":..,"total":..,"text":..,"percent":..,
//  "elapsed_ms":..}; texts in Windows-1252.
void tell_progress(int thermometer, int in_hand, int total, std::string_view cp1252_text,
                   std::string_view cp1252_percent, long long elapsed_ms);

// {"event":"message","icon":..,"caption":..,"text":..,"about":..}
void tell_message(std::string_view icon, std::string_view cp1252_caption,
                  std::string_view cp1252_text, std::string_view cp1252_about);

// {"event":"preview","pdf":..,"pages":[png, ...]} (UTF-8 names), then a line read from
// standard input: "print" says yes, anything else, or its end, no.
bool ask_preview(const std::string& pdf, const std::vector<std::string>& pngs);

}  // namespace kpl52::terminal
