#pragma once

void loop();
