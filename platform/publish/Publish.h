#pragma once
// The whole publish/subscribe library, for files that use much of it.

#include "platform/publish/AnyCancellable.h"
#include "platform/publish/AnyPublisher.h"
#include "platform/publish/CurrentValueSubject.h"
#include "platform/publish/Deferred.h"
#include "platform/publish/Empty.h"
#include "platform/publish/Fail.h"
#include "platform/publish/Future.h"
#include "platform/publish/Just.h"
#include "platform/publish/KeyValuePublisher.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/PostPublished.h"
#include "platform/publish/Published.h"
