#pragma once
// The activity through which an app is taken to one of its progress
// contexts: activities of this type carry, under the item key, the path of
// context identifiers from the app's root to the context to show.

inline constexpr const char* GKTUserActivityActionType = "com.vorel.gradekit.activity.open-context";
inline constexpr const char* GKTUserActivityItemIdentifier = "GKTUserActivityItemIdentifier";
