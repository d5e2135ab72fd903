// Process-wide state of the logs, reset between tests.
#pragma once

// Closes the error log's file, sets its level back to 2 and lets the next open
// rotate again, as at process start.
void ResetErrorLog();
// Switches the console log off again, as at process start.
void ResetConsoleLog();
