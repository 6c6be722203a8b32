// The test's output, kept for run_in_browser.py to read.
window.contractOutput = [];
var Module = {
  print: function (line) { window.contractOutput.push(line); },
  printErr: function (line) { window.contractOutput.push(line); },
  arguments: ['--gtest_brief=1'],
};
