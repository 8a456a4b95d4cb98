#pragma once

namespace Ui {
class TForm1;
}

namespace enclave {

// Gives every control of the form a tooltip that says what it does and an accessible name.
// The limits and defaults they state come from the settings, never typed a second time.
void DescribeFormControls(const Ui::TForm1& Form);

}  // namespace enclave
