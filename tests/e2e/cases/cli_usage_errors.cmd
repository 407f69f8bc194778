# run without a script
run --refuse-service movie
