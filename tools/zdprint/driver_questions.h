// The questions the driver asks while a job prints (the density sensor's
// retry question, the refusal of a raw job, ...): message boxes that no
// one sees here. zdprint answers them from --answer, in order, and tells
// what was asked and how it was answered.
#pragma once

#include <string>
#include <vector>

namespace zdprint {

// The button of an --answer word (ok, cancel, yes, no, retry, abort,
// ignore); 0 for any other word.
int AnswerButton(const std::string& word);
// Queues the answers for the driver's next questions, in order; a question
// after the last answer is answered as a person who cancels.
void QueueAnswers(const std::vector<int>& buttons);

struct DriverQuestion {
  std::string caption, text;
  unsigned style = 0;  // the message box style (its buttons in the low bits)
  int answer = 0;      // the button it got
};
// The questions asked since the tool started, from the window layer's
// record of message boxes and messages to a session.
std::vector<DriverQuestion> AskedQuestions();
// A line per question: what was asked, with which buttons, and the button
// it got, from --answer or, past the answers given, by default.
std::string DescribeQuestions(const std::vector<DriverQuestion>& questions, size_t answersGiven);

}  // namespace zdprint
