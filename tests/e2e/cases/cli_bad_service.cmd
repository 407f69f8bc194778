run @DATA@/../cases/runner_values.lingo --refuse-service clipboard
